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

  /** The tooltip of the element under the mouse changed; empty hides it. */
  default void onTooltip(String text) {}

  /** The status text (the URL of the link under the mouse) changed; empty for none. */
  default void onStatusMessage(String text) {}

  /**
   * The page asks for a context menu: question {@code questionId}, to be answered with {@link
   * JNIBrowser#answerQuestion} (accept with a command id of an enabled item, or cancel). The spot
   * (view coordinates, CEF's type, media type and edit state flags, texts) and the items
   * (parallel arrays; a separator has id -1). Return true when the question will be answered;
   * false (the default) cancels the menu.
   */
  default boolean onContextMenu(long questionId, int x, int y, int typeFlags, int mediaType,
      int editFlags, boolean editable, String linkUrl, String sourceUrl, String pageUrl,
      String frameUrl, String titleText, String selectionText, int[] commandIds, String[] labels,
      boolean[] enabled) {
    return false;
  }
}
