package tarnwick.cef;

/**
 * Answers one JavaScript query of a page ({@code window.cefQuery}), from any thread, now or later.
 * A query that is not persistent takes one answer; a persistent one takes any number of {@link
 * #success} answers, which reach the page's {@code onSuccess} in the order they were given, until
 * {@link #failure} ends it or the page cancels it. Answers after the query ended (answered, or
 * canceled: see {@link BrowserListener#onQueryCanceled}) are ignored with a WARNING in the log.
 *
 * <p>Texts travel as UTF-8. Out-of-process one answer must fit one protocol line: a response
 * longer than about 1 MiB once percent-encoded (at least 256 KiB of any text fits) reaches the
 * page as a failure with code -2 and a message that says so.
 */
public final class QueryCallback {
  private final QueryDispatch dispatch;
  private final long queryId;
  private final boolean persistent;

  QueryCallback(QueryDispatch dispatch, long queryId, boolean persistent) {
    this.dispatch = dispatch;
    this.queryId = queryId;
    this.persistent = persistent;
  }

  /** The query's id, as {@link BrowserListener#onQuery} and {@code onQueryCanceled} name it. */
  public long queryId() {
    return queryId;
  }

  public boolean isPersistent() {
    return persistent;
  }

  /** The page's {@code onSuccess(response)} runs with {@code response} (null counts as empty). */
  public void success(String response) {
    dispatch.answer(queryId, true, 0, response == null ? "" : response, persistent);
  }

  /**
   * The page's {@code onFailure(errorCode, errorMessage)} runs; the query ends. The code is the
   * application's own; -1 is what CEF uses for a query nobody handled or one it canceled.
   */
  public void failure(int errorCode, String errorMessage) {
    dispatch.answer(queryId, false, errorCode, errorMessage == null ? "" : errorMessage, false);
  }
}
