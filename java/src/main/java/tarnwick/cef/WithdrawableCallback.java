package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;

/**
 * The part every callback of a question the application shows (a dialog, a menu, a file chooser)
 * shares: whether it was answered or withdrawn, and what runs when it is withdrawn unanswered (the
 * page moved on or the browser closed), so what shows it can be taken down.
 *
 * <p>Thread safety: safe, under this object's lock; the actions run outside it, on the thread that
 * withdraws (the runtime's pumping thread) or, when already withdrawn, on the caller's.
 */
public abstract class WithdrawableCallback {
  private boolean answered;
  private boolean withdrawn;
  private final List<Runnable> actions = new ArrayList<>();

  WithdrawableCallback() {}

  /** The question was answered: a later withdrawal runs nothing. */
  final synchronized void answered() {
    answered = true;
  }

  /** Whether the question was withdrawn unanswered. */
  public final synchronized boolean isWithdrawn() {
    return withdrawn;
  }

  /**
   * Runs {@code action} when the question is withdrawn unanswered (on the runtime's pumping
   * thread), or at once when it is already.
   */
  public final void whenWithdrawn(Runnable action) {
    java.util.Objects.requireNonNull(action, "action");
    synchronized (this) {
      if (!withdrawn) {
        actions.add(action);
        return;
      }
    }
    action.run();
  }

  /** For the runtimes: the native side withdrew the question. */
  public final void withdraw() {
    List<Runnable> run;
    synchronized (this) {
      boolean quiet = withdrawn || answered;
      withdrawn = true;
      if (quiet) {
        return;
      }
      run = new ArrayList<>(actions);
      actions.clear();
    }
    for (Runnable action : run) {
      action.run();
    }
  }
}
