package tarnwick.cef;

import java.util.Objects;

/**
 * Answers one JavaScript dialog or leave-page question of a page. The page waits until it is
 * answered; nothing else waits (other browsers paint on, the application's threads go on), so it
 * may be answered at once, later, and from any thread.
 *
 * <p>Only the first answer counts: a second one, or one given after the question was withdrawn
 * (the page navigated away or the browser closed), is ignored and logged by the native side. The
 * runtime tells a callback that its question was withdrawn ({@link #whenWithdrawn}), so a dialog
 * still showing can be taken down.
 */
public final class JSDialogCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;
  private final QuestionState state;

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}'s page. */
  public JSDialogCallback(QuestionAnswerer answerer, long questionId) {
    this(answerer, questionId, new QuestionState());
  }

  /** For the runtimes: as above, with the state the runtime withdraws the question through. */
  public JSDialogCallback(QuestionAnswerer answerer, long questionId, QuestionState state) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
    this.state = Objects.requireNonNull(state, "state");
  }

  /**
   * Answers the dialog: {@code success} is OK (true) or Cancel; {@code userInput} is the text of
   * a prompt (ignored otherwise; null counts as empty). For a leave-page question, true leaves.
   */
  public void proceed(boolean success, String userInput) {
    state.markAnswered();
    answerer.answerQuestion(questionId, success, 0, userInput == null ? "" : userInput, null,
        false);
  }

  /** The question's id in its browser (for logs). */
  public long questionId() {
    return questionId;
  }

  /** Whether the question was withdrawn unanswered (the page moved on or the browser closed). */
  public boolean isWithdrawn() {
    return state.isWithdrawn();
  }

  /**
   * Runs {@code action} when the question is withdrawn unanswered (on the runtime's pumping
   * thread), or at once when it is already.
   */
  public void whenWithdrawn(Runnable action) {
    state.whenWithdrawn(action);
  }

  /** For the runtimes: the native side withdrew the question. */
  public void withdraw() {
    state.withdraw();
  }
}
