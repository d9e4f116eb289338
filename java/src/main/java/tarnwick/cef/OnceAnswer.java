package tarnwick.cef;

import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The one answer a callback object of a question of trust may give: a second one is an error in
 * the application (IllegalStateException) and changes nothing. Any thread.
 */
final class OnceAnswer {
  private final AtomicBoolean answered = new AtomicBoolean();
  private final String question;

  OnceAnswer(String question) {
    this.question = question;
  }

  void take() {
    if (answered.getAndSet(true)) {
      throw new IllegalStateException(question + " was answered already");
    }
  }
}
