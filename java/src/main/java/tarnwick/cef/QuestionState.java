package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * Whether one question of a page (a dialog, context menu, file chooser or download) is still open,
 * shared by its callback and the runtime: answered by the application, or withdrawn by the runtime
 * when the page moved on or the browser closed. A withdrawal runs the actions registered with
 * {@link #whenWithdrawn}, so whatever shows the question (a dialog, a menu, a chooser) can be taken
 * down. Thread-safe.
 */
public final class QuestionState {
  private final Runnable onSettled;
  // Guarded by this.
  private boolean answered;
  private boolean withdrawn;
  private final List<Runnable> withdrawActions = new ArrayList<>();

  /** The state of a question nobody tracks. */
  public QuestionState() {
    this(null);
  }

  // onSettled (may be null) runs once, when the question is answered or withdrawn.
  QuestionState(Runnable onSettled) {
    this.onSettled = onSettled;
  }

  /** The application answered: a later withdrawal tells no one. */
  public void markAnswered() {
    synchronized (this) {
      if (answered) {
        return;
      }
      answered = true;
    }
    settled();
  }

  /** Whether the question was withdrawn (the page moved on or the browser closed). */
  public synchronized boolean isWithdrawn() {
    return withdrawn;
  }

  /**
   * Runs {@code action} when the question is withdrawn unanswered (on the runtime's pumping
   * thread), or at once when it is already.
   */
  public void whenWithdrawn(Runnable action) {
    Objects.requireNonNull(action, "action");
    synchronized (this) {
      if (!withdrawn) {
        withdrawActions.add(action);
        return;
      }
    }
    action.run();
  }

  /** For the runtimes: the native side withdrew the question; unanswered, the actions run. */
  public void withdraw() {
    List<Runnable> actions;
    synchronized (this) {
      boolean told = withdrawn || answered;
      withdrawn = true;
      if (told) {
        return;
      }
      actions = new ArrayList<>(withdrawActions);
      withdrawActions.clear();
    }
    settled();
    for (Runnable action : actions) {
      action.run();
    }
  }

  private void settled() {
    if (onSettled != null) {
      onSettled.run();
    }
  }
}
