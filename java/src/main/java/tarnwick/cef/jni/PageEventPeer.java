package tarnwick.cef.jni;

/**
 * Page events for a render-handler peer given to {@link JNIBrowser}. A peer that implements this
 * interface gets them; the native side looks the methods up on the peer's class when the browser is
 * created and calls none that are missing. Calls come on the thread that pumps the message loop,
 * like the peer's other calls, and only for the main frame.
 */
public interface PageEventPeer {
  /** The main frame started loading a page. */
  default void onLoadStart() {}

  /** The main frame finished loading; {@code httpStatusCode} as the server answered (0 unknown). */
  default void onLoadEnd(int httpStatusCode) {}

  /** The main frame's load failed with a (negative) network error code and its name. */
  default void onLoadError(int errorCode, String errorText, String failedUrl) {}

  /** Loading started or stopped, with what the history allows now. */
  default void onLoadingStateChange(boolean isLoading, boolean canGoBack, boolean canGoForward) {}

  /** The page's title changed. */
  default void onTitleChange(String title) {}

  /** The main frame's address changed. */
  default void onAddressChange(String url) {}

  /** The cursor the page wants changed; CEF's cursor type number (see tarnwick.cef.CursorType). */
  default void onCursorChange(int cefCursorType) {}

  /**
   * The page's JavaScript asked query {@code questionId} (window.cefQuery). True: the peer answers
   * it through {@link JNIBrowser#answerQuestion} (success: accept with the response as text;
   * failure: the error code as number and the message as text; keepOpen for further answers to a
   * persistent query). False (the default): the page gets CEF's failure for an unhandled query.
   */
  default boolean onQuery(long questionId, String request, boolean persistent) {
    return false;
  }

  /** Question {@code questionId} was withdrawn unanswered: a later answer is ignored. */
  default void onQuestionWithdrawn(long questionId) {}
}
