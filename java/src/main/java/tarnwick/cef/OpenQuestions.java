package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * For the runtimes: the open questions of one browser that the application took, by question id,
 * so that the native side's withdrawal (and the browser's close) reaches their callbacks. A
 * question leaves the table once answered or withdrawn. Thread-safe.
 */
public final class OpenQuestions {
  private final Map<Long, QuestionState> open = new ConcurrentHashMap<>();

  /** The state of question {@code questionId}, tracked from now on. */
  public QuestionState track(long questionId) {
    QuestionState state = new QuestionState(() -> open.remove(questionId));
    open.put(questionId, state);
    return state;
  }

  /** The application did not take question {@code questionId}: it is no longer tracked. */
  public void forget(long questionId) {
    open.remove(questionId);
  }

  /** The native side withdrew question {@code questionId}; false when it is not tracked here. */
  public boolean withdraw(long questionId) {
    QuestionState state = open.remove(questionId);
    if (state == null) {
      return false;
    }
    state.withdraw();
    return true;
  }

  /** The browser closes: every open question is withdrawn. */
  public void withdrawAll() {
    List<Long> ids = new ArrayList<>(open.keySet());
    for (long id : ids) {
      withdraw(id);
    }
  }

  /** Questions open now (for tests). */
  public int size() {
    return open.size();
  }
}
