package tarnwick.cef;

import java.util.List;
import java.util.Objects;

/**
 * The answer to one login request ({@link BrowserListener#onAuthRequest}): {@link #cont} with the
 * credentials or {@link #cancel}, once, from any thread, now or later; a second answer throws
 * IllegalStateException. The password goes to the browser alone: it is never logged, and
 * out-of-process it travels only in the one protocol line that answers the request.
 */
public final class AuthCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;
  private final OnceAnswer once = new OnceAnswer("this login request");

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}. */
  public AuthCallback(QuestionAnswerer answerer, long questionId) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
  }

  /** Logs in with {@code user} and {@code password}. */
  public void cont(String user, String password) {
    Objects.requireNonNull(user, "user");
    Objects.requireNonNull(password, "password");
    once.take();
    answerer.answerQuestion(questionId, true, 0, user, List.of(password), false);
  }

  /** No login: the page shows the server's refusal (its 401 or 407 answer). */
  public void cancel() {
    once.take();
    answerer.answerQuestion(questionId, false, 0, "", List.of(), false);
  }

  @Override
  public String toString() {
    return "AuthCallback[" + questionId + "]";
  }
}
