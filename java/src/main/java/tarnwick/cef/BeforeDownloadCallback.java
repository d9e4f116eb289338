package tarnwick.cef;

import java.nio.file.Path;
import java.util.List;
import java.util.Objects;

/**
 * Where a download goes ({@link BrowserListener#onBeforeDownload}). Call {@link #proceed} or
 * {@link #cancel} once, from any thread, now or later. A second answer, or one after the browser
 * closed, is ignored.
 */
public final class BeforeDownloadCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;
  private final QuestionState state;

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}. */
  public BeforeDownloadCallback(QuestionAnswerer answerer, long questionId) {
    this(answerer, questionId, new QuestionState());
  }

  /** For the runtimes: as above, with the state the runtime withdraws the question through. */
  public BeforeDownloadCallback(QuestionAnswerer answerer, long questionId, QuestionState state) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
    this.state = Objects.requireNonNull(state, "state");
  }

  /**
   * The download goes on; once complete, the file appears at {@code target} (made absolute) whole,
   * replacing a file there. Until then the bytes are kept elsewhere; a download that is cancelled
   * or fails leaves nothing behind. The directory must exist.
   */
  public void proceed(Path target) {
    String path = Objects.requireNonNull(target, "target").toAbsolutePath().toString();
    if (path.indexOf('\0') >= 0) {
      throw new IllegalArgumentException("download target holds a NUL: \""
          + path.replace("\0", "\\0") + "\"");
    }
    state.markAnswered();
    answerer.answerQuestion(questionId, true, 0, "", List.of(path), false);
  }

  /** The download is not kept. */
  public void cancel() {
    state.markAnswered();
    answerer.answerQuestion(questionId, false, 0, "", List.of(), false);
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
