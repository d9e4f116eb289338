package tarnwick.cef;

import java.util.List;
import java.util.Objects;

/**
 * The answer to one certificate error ({@link BrowserListener#onCertificateError}): {@link
 * #allow} loads the request despite the error, {@link #cancel} refuses it (the load fails with the
 * error code). Once, from any thread, now or later; a second answer throws IllegalStateException.
 */
public final class CertificateCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;
  private final OnceAnswer once = new OnceAnswer("this certificate error");

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}. */
  public CertificateCallback(QuestionAnswerer answerer, long questionId) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
  }

  /** The certificate is accepted for this request. */
  public void allow() {
    once.take();
    answerer.answerQuestion(questionId, true, 0, "", List.of(), false);
  }

  /** The certificate is refused: the load fails with its error code. */
  public void cancel() {
    once.take();
    answerer.answerQuestion(questionId, false, 0, "", List.of(), false);
  }
}
