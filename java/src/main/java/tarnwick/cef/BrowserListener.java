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

  // ---- File choosers and downloads ----
  // Each is a question: return true and answer its callback (now or later, from any thread), or
  // false to leave it, which cancels it as a browser without a listener does.

  /**
   * The page opened a file chooser ({@code <input type=file>}). {@code acceptFilters} are the
   * input's accept values (MIME types such as "image/*" or extensions such as ".txt"), {@code
   * title} and {@code defaultFilePath} may be empty. False (the default): cancelled.
   */
  default boolean onFileDialog(Browser browser, FileDialogMode mode, String title,
      String defaultFilePath, List<String> acceptFilters, FileDialogCallback callback) {
    return false;
  }

  /**
   * A download begins ({@code <a download>}, a server's attachment): choose its target with
   * {@code callback}. {@code suggestedName} comes from the page or server (see {@link
   * DownloadNames}). False (the default): the download is cancelled and nothing is kept.
   */
  default boolean onBeforeDownload(Browser browser, DownloadItem item, String suggestedName,
      BeforeDownloadCallback callback) {
    return false;
  }

  /**
   * A download whose target was chosen received bytes, or ended: called as bytes arrive and once
   * at the end (complete, or canceled when it was cancelled or failed).
   */
  default void onDownloadUpdated(Browser browser, DownloadItem item, DownloadItemCallback callback) {}
}
