package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;

/**
 * Whether one question of a page was answered or withdrawn, and what runs when it is withdrawn
 * unanswered: the part every callback object of a question the application shows (a dialog, a
 * menu, a file chooser) shares.
 *
 * <p>Thread safety: safe, under this object's lock; the actions run outside it, on the thread that
 * withdraws (the runtime's pumping thread) or, when already withdrawn, on the caller's.
 */
final class Withdrawal {
  private boolean answered;
  private boolean withdrawn;
  private final List<Runnable> actions = new ArrayList<>();

  /** The question was answered: a later withdrawal runs nothing. */
  synchronized void answered() {
    answered = true;
  }

  synchronized boolean isWithdrawn() {
    return withdrawn;
  }

  void whenWithdrawn(Runnable action) {
    synchronized (this) {
      if (!withdrawn) {
        actions.add(action);
        return;
      }
    }
    action.run();
  }

  void withdraw() {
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
