package tarnwick.cef;

import java.util.List;
import java.util.Objects;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The application's answer to one context menu ({@link BrowserListener#onContextMenu}): {@link
 * #run} one of the menu's enabled commands, or {@link #cancel}. Any thread, once: later calls are
 * ignored, as is an answer after the browser closed (closing cancels the menu). A command that is
 * not an enabled item of the menu cancels it.
 */
public final class ContextMenuCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;
  private final QuestionState state;
  private final AtomicBoolean answered = new AtomicBoolean();

  /** For the runtimes: the answer to question {@code questionId} goes to {@code answerer}. */
  public ContextMenuCallback(QuestionAnswerer answerer, long questionId) {
    this(answerer, questionId, new QuestionState());
  }

  /** For the runtimes: as above, with the state the runtime withdraws the question through. */
  public ContextMenuCallback(QuestionAnswerer answerer, long questionId, QuestionState state) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
    this.state = Objects.requireNonNull(state, "state");
  }

  /** Runs the menu's command {@code commandId} (a {@link MenuItem#commandId()}). */
  public void run(int commandId) {
    if (answered.compareAndSet(false, true)) {
      state.markAnswered();
      answerer.answerQuestion(questionId, true, commandId, "", List.of(), false);
    }
  }

  /** Closes the menu without a command. */
  public void cancel() {
    if (answered.compareAndSet(false, true)) {
      state.markAnswered();
      answerer.answerQuestion(questionId, false, 0, "", List.of(), false);
    }
  }

  /** Whether {@link #run} or {@link #cancel} has been called. */
  public boolean isAnswered() {
    return answered.get();
  }

  /** Whether the question was withdrawn (the page moved on or the browser closed). */
  public boolean isWithdrawn() {
    return state.isWithdrawn();
  }

  /**
   * Runs {@code action} when the question is withdrawn unanswered (on the runtime's pumping
   * thread), or at once when it is already: what shows the question can be taken down.
   */
  public void whenWithdrawn(Runnable action) {
    state.whenWithdrawn(action);
  }
}
