package tarnwick.cef;

import java.util.List;
import java.util.Objects;

/**
 * The answer to one permission request of a page ({@link BrowserListener#onPermissionRequest}).
 * Call one of {@link #grant}, {@link #deny} or {@link #dismiss} once, from any thread, now or
 * later; a second answer throws IllegalStateException. An answer after the page moved on or the
 * browser closed (the request was withdrawn) is ignored (the native side logs a WARNING).
 */
public final class PermissionCallback {
  // CEF's cef_permission_request_result_t values.
  private static final int RESULT_DENY = 1;
  private static final int RESULT_DISMISS = 2;

  private final QuestionAnswerer answerer;
  private final long questionId;
  private final OnceAnswer once = new OnceAnswer("this permission request");

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}. */
  public PermissionCallback(QuestionAnswerer answerer, long questionId) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
  }

  /** Every permission asked for is granted to the page's origin. */
  public void grant() {
    once.take();
    answerer.answerQuestion(questionId, true, 0, "", List.of(), false);
  }

  /** Every permission asked for is denied. */
  public void deny() {
    once.take();
    answerer.answerQuestion(questionId, false, RESULT_DENY, "", List.of(), false);
  }

  /** The person closed the prompt without deciding; the page is refused this time. */
  public void dismiss() {
    once.take();
    answerer.answerQuestion(questionId, false, RESULT_DISMISS, "", List.of(), false);
  }
}
