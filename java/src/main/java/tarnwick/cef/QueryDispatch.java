package tarnwick.cef;

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The queries of one browser between the native side's question table and the application's
 * listener; both runtimes' browsers use it, applications do not. A query is a question of the
 * browser's table: its id is the query id, answers go through the browser's {@link
 * QuestionAnswerer}, and a withdrawn question of a query is a canceled query.
 *
 * <p>Thread safety: safe. {@link #ask} and {@link #withdrawn} run on the browser's event thread;
 * answers come from any thread.
 */
public final class QueryDispatch {
  /** What CEF's message router fails a query with that nobody handles. */
  public static final int UNHANDLED_ERROR_CODE = -1;
  public static final String UNHANDLED_ERROR_MESSAGE = "The query has been canceled";

  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private final QuestionAnswerer answerer;
  private final ScriptEvaluations evaluations;
  // Queries a listener took and that have not ended yet, with the listener they were given to.
  private final Map<Long, BrowserListener> open = new ConcurrentHashMap<>();

  public QueryDispatch(QuestionAnswerer answerer) {
    this(answerer, null);
  }

  /** {@code evaluations} (may be null) takes the reports of script evaluations first. */
  public QueryDispatch(QuestionAnswerer answerer, ScriptEvaluations evaluations) {
    this.answerer = answerer;
    this.evaluations = evaluations;
  }

  /**
   * The page asked query {@code queryId}: hands it to {@code listener} (may be null). Returns
   * whether the listener took it; a listener that throws has not (logged). The caller fails a
   * query not taken as CEF does (in-process the native side does it when told false).
   */
  public boolean ask(Browser browser, BrowserListener listener, long queryId, String request,
      boolean persistent) {
    if (evaluations != null && ScriptEvaluations.isReport(request)) {
      // Reserved for evaluations: never a listener's, and answered at once.
      evaluations.report(request);
      answerer.answerQuestion(queryId, true, 0, "", null, false);
      return true;
    }
    if (listener == null) {
      return false;
    }
    open.put(queryId, listener);
    boolean taken = false;
    try {
      taken = listener.onQuery(browser, queryId, request, persistent,
          new QueryCallback(this, queryId, persistent));
    } catch (RuntimeException e) {
      LOG.log(System.Logger.Level.WARNING, "browser listener failed in onQuery", e);
    }
    if (!taken) {
      open.remove(queryId);
    }
    return taken;
  }

  /**
   * Question {@code questionId} was withdrawn: when it is an open query, the listener hears {@code
   * onQueryCanceled}. Returns whether it was one.
   */
  public boolean withdrawn(Browser browser, BrowserListener listener, long questionId) {
    BrowserListener asked = open.remove(questionId);
    if (asked == null) {
      return false;
    }
    if (listener != null) {
      try {
        listener.onQueryCanceled(browser, questionId);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onQueryCanceled", e);
      }
    }
    return true;
  }

  void answer(long queryId, boolean success, int errorCode, String text, boolean keepOpen) {
    if (!keepOpen) {
      BrowserListener asked = open.remove(queryId);
      if (asked instanceof BrowserListeners) {
        ((BrowserListeners) asked).queryEnded(queryId);
      }
    }
    answerer.answerQuestion(queryId, success, errorCode, text, null, keepOpen);
  }
}
