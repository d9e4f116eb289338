package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The questions of one browser that a listener took and that are still open, by question id, with
 * how each is withdrawn (its callback's {@code withdraw}): one table for dialogs, menus and file
 * choosers in both runtimes. Queries keep their own ({@link QueryDispatch}). Applications do not use
 * it.
 *
 * <p>Thread safety: safe (a concurrent map); withdrawals run on the caller's thread.
 */
public final class OpenQuestions {
  private final Map<Long, Runnable> open = new ConcurrentHashMap<>();

  public void put(long questionId, Runnable withdraw) {
    open.put(questionId, withdraw);
  }

  /** The listener did not take it after all: forgotten without a withdrawal. */
  public void forget(long questionId) {
    open.remove(questionId);
  }

  /** The native side withdrew the question; false when it was none of these. */
  public boolean withdraw(long questionId) {
    Runnable withdraw = open.remove(questionId);
    if (withdraw == null) {
      return false;
    }
    withdraw.run();
    return true;
  }

  /** The browser closes: every open question is withdrawn. */
  public void withdrawAll() {
    List<Long> ids = new ArrayList<>(open.keySet());
    for (Long id : ids) {
      withdraw(id);
    }
  }
}
