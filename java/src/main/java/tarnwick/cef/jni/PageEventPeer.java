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
   * The input-method composition's range changed: {@code from}, {@code to}, and x, y, width, height
   * of each of its characters in {@code characterBounds} (view coordinates).
   */
  default void onImeCompositionRangeChanged(int from, int to, int[] characterBounds) {}
}
