package tarnwick.cef;

import java.util.List;
import java.util.Objects;

/**
 * Controls a running download ({@link BrowserListener#onDownloadUpdated}); any thread. The same
 * download's updates carry callbacks for the same question, so any of them cancels it.
 */
public final class DownloadItemCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;

  /**
   * For the runtimes: the callback of question {@code questionId} of {@code answerer}; 0 for a
   * download that has ended (its cancel does nothing).
   */
  public DownloadItemCallback(QuestionAnswerer answerer, long questionId) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
  }

  /** Cancels the download; what was received is deleted. Nothing once it has ended. */
  public void cancel() {
    if (questionId != 0) {
      answerer.answerQuestion(questionId, false, 0, "", List.of(), false);
    }
  }
}
