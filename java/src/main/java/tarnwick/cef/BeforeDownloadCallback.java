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

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}. */
  public BeforeDownloadCallback(QuestionAnswerer answerer, long questionId) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
  }

  /**
   * The download goes on; once complete, the file appears at {@code target} (made absolute) whole,
   * replacing a file there. Until then the bytes are kept elsewhere; a download that is cancelled
   * or fails leaves nothing behind. The directory must exist.
   */
  public void proceed(Path target) {
    String path = Objects.requireNonNull(target, "target").toAbsolutePath().toString();
    answerer.answerQuestion(questionId, true, 0, "", List.of(path), false);
  }

  /** The download is not kept. */
  public void cancel() {
    answerer.answerQuestion(questionId, false, 0, "", List.of(), false);
  }
}
