package tarnwick.cef;

import java.util.List;

/**
 * The plumbing beneath every answer an application gives to a question of the page (a context
 * menu, a JavaScript dialog, a file chooser, a download, a query): both runtimes' browsers carry an
 * answer to the browser's table of open questions, which hands it to CEF once. The callback objects
 * the listener receives are built on this; applications use those, not this.
 *
 * <p>Any thread. An answer to a question that is answered or withdrawn already is ignored (the
 * native side logs a WARNING); an answer after the browser closed is ignored silently.
 */
public interface QuestionAnswerer {
  /**
   * Answers question {@code questionId}: {@code accept} is proceed, run or success (false: cancel
   * or failure), {@code number} a command id or an error code, {@code text} an input, response or
   * message, {@code paths} chosen files or a target; {@code keepOpen} keeps a persistent question
   * open for further answers. Returns false when this browser never asked {@code questionId}.
   */
  boolean answerQuestion(
      long questionId, boolean accept, int number, String text, List<String> paths, boolean keepOpen);
}
