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
   * The tooltip of the element under the mouse (its {@code title}) changed; empty: hide the
   * tooltip.
   */
  default void onTooltip(Browser browser, String text) {}

  /** The status text changed: the URL of the link under the mouse, empty when there is none. */
  default void onStatusMessage(Browser browser, String text) {}

  /**
   * The page asks for a context menu (a right click it did not cancel): what was under the mouse,
   * and the default items for that spot with CEF's command ids. Return true to show a menu now or
   * later and answer {@code callback} ({@link ContextMenuCallback#run} with an item's command id,
   * or {@link ContextMenuCallback#cancel}) from any thread; false shows no menu (the default).
   * A browser has no menu of its own to show: without a listener that takes it there is none.
   */
  default boolean onContextMenu(Browser browser, ContextMenuParams params, List<MenuItem> items,
      ContextMenuCallback callback) {
    return false;
  }
}
