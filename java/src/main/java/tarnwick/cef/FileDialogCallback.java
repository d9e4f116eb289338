package tarnwick.cef;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * The answer to one file chooser of a page ({@link BrowserListener#onFileDialog}). Call {@link
 * #proceed} or {@link #cancel} once, from any thread, now or later; the page waits meanwhile, and
 * nothing else does. A second answer, or one after the browser closed or withdrew the chooser, is
 * ignored (the native side logs a WARNING).
 */
public final class FileDialogCallback {
  private final QuestionAnswerer answerer;
  private final long questionId;
  private final QuestionState state;

  /** For the runtimes: the callback of question {@code questionId} of {@code answerer}. */
  public FileDialogCallback(QuestionAnswerer answerer, long questionId) {
    this(answerer, questionId, new QuestionState());
  }

  /** For the runtimes: as above, with the state the runtime withdraws the question through. */
  public FileDialogCallback(QuestionAnswerer answerer, long questionId, QuestionState state) {
    this.answerer = Objects.requireNonNull(answerer, "answerer");
    this.questionId = questionId;
    this.state = Objects.requireNonNull(state, "state");
  }

  /**
   * The files chosen, as absolute paths, reach the page ({@code input.files} and its change
   * event) in this order. One path unless the mode is {@link FileDialogMode#OPEN_MULTIPLE} (only
   * the first is taken otherwise); an empty list is a cancel.
   */
  public void proceed(List<Path> paths) {
    Objects.requireNonNull(paths, "paths");
    List<String> chosen = new ArrayList<>(paths.size());
    for (Path path : paths) {
      chosen.add(Objects.requireNonNull(path, "path").toAbsolutePath().toString());
    }
    state.markAnswered();
    answerer.answerQuestion(questionId, !chosen.isEmpty(), 0, "", chosen, false);
  }

  /** Nothing chosen: the page's input keeps what it had. */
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
