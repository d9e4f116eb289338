package tarnwick.cef;

import java.util.List;

/**
 * What a browser's page tells the application: its loads, whether it can go back or forward, its
 * title, its address and the cursor it wants over the view. Every method does nothing by default,
 * so an application overrides only what it needs. Only the main frame's loads are reported.
 *
 * <p>Calls come on the same thread as the browser's {@link RenderHandlerPeer} calls (in-process
 * the thread that pumps, out-of-process the host's callback thread), one at a time and in the
 * order the page produced them. A listener set when the browser is created ({@link
 * CefRuntime#createBrowser(String, RenderHandlerPeer, BrowserListener)}) hears the first load too;
 * one set later with {@link Browser#setListener} hears what happens from then on. A listener that
 * throws is logged and the events go on.
 */
public interface BrowserListener {
  /** The main frame started loading a page (after its address changed). */
  default void onLoadStart(Browser browser) {}

  /** The main frame finished loading; {@code httpStatusCode} as the server answered (0 unknown). */
  default void onLoadEnd(Browser browser, int httpStatusCode) {}

  /**
   * The main frame's load failed: {@code errorCode} is the (negative) network error code, {@code
   * errorText} its name such as "net::ERR_NAME_NOT_RESOLVED".
   */
  default void onLoadError(Browser browser, int errorCode, String errorText, String failedUrl) {}

  /** Loading started or stopped, with what the history allows now. */
  default void onLoadingStateChange(
      Browser browser, boolean isLoading, boolean canGoBack, boolean canGoForward) {}

  /** The page's title changed. */
  default void onTitleChange(Browser browser, String title) {}

  /** The main frame's address changed (navigation, link, history, or the page itself). */
  default void onAddressChange(Browser browser, String url) {}

  /** The cursor the page wants over the view changed. */
  default void onCursorChange(Browser browser, CursorType cursor) {}

  /**
   * The input-method composition's range changed: {@code selectedRange} of the element's text, and
   * the view rectangle of each of its characters (device-independent view coordinates), for placing
   * a candidate window.
   */
  default void onImeCompositionRangeChanged(
      Browser browser, Range selectedRange, List<Rectangle> characterBounds) {}
}
