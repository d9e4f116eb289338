package tarnwick.cef;

import java.util.List;
import java.util.Set;

/**
 * What a browser's page tells the application: its loads, whether it can go back or forward, its
 * title, its address and the cursor it wants over the view. Every method does nothing by default,
 * so an application overrides only what it needs. Only the main frame's loads are reported.
 *
 * <p>Calls come on the thread that pumps the runtime, in both modes (the thread of the browser's
 * {@link RenderHandlerPeer} calls), one at a time and in the order the page produced them; {@link
 * #onAfterCreated} comes first. A browser has any number of listeners ({@link
 * Browser#addListener}): each hears every event, in the order they were added, and a question
 * (a dialog, a new window, a menu, a chooser, a download, a query) goes to the first that takes it
 * only. A listener given when the browser is created ({@link CefRuntime#createBrowser(String,
 * RenderHandlerPeer, BrowserListener)}) is the first and hears the first load too; one added later
 * hears what happens from then on. A listener that throws is logged and the events go on.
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

  // ---- Dialogs, new windows and the browser's life ----

  /**
   * The page opened an {@code alert}, {@code confirm} or {@code prompt} ({@code defaultPrompt} is
   * the prompt's default text, empty otherwise). Return true to answer it through {@code callback},
   * now or later, from any thread: the page waits, nothing else does. Return false (the default)
   * to leave it as a windowless browser does: an alert is acknowledged, a confirm answers false, a
   * prompt null.
   */
  default boolean onJSDialog(Browser browser, JSDialogType type, String originUrl, String message,
      String defaultPrompt, JSDialogCallback callback) {
    return false;
  }

  /**
   * The page asks whether to leave it (its {@code beforeunload} handler; {@code isReload} for a
   * reload). Return true to answer through {@code callback} ({@code proceed(true, null)} leaves,
   * false stays). Return false (the default) and the page is left.
   */
  default boolean onBeforeUnloadDialog(Browser browser, String message, boolean isReload,
      JSDialogCallback callback) {
    return false;
  }

  /**
   * The page asks for a new window ({@code window.open}, a {@code target=_blank} link). Answer at
   * once: the page's engine waits for it. Null (the default) cancels it, as {@link
   * PopupAction#cancel()} does.
   */
  default PopupAction onBeforePopup(
      Browser browser, String targetUrl, String targetFrameName, boolean userGesture) {
    return null;
  }

  /**
   * As {@link #onBeforePopup(Browser, String, String, boolean)}, with the position and size the
   * page asked for; by default it calls that method.
   */
  default PopupAction onBeforePopup(Browser browser, String targetUrl, String targetFrameName,
      boolean userGesture, PopupFeatures features) {
    return onBeforePopup(browser, targetUrl, targetFrameName, userGesture);
  }

  /** The browser exists: called once for every browser, popups given by the runtime included. */
  default void onAfterCreated(Browser browser) {}

  /**
   * The browser closes: its page closed its window ({@code window.close()}), or the application
   * closed it (then called from {@link Browser#close()}). The last call for the browser.
   */
  default void onBeforeClose(Browser browser) {}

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

  /**
   * The page's JavaScript asked a query: {@code window.cefQuery({request, persistent, onSuccess,
   * onFailure})}. Return true to handle it and answer through {@code callback} now or later, from
   * any thread; false (the default) leaves it unhandled, and the page's {@code onFailure} gets -1,
   * "The query has been canceled", as CEF's message router does. {@code queryId} is what {@code
   * window.cefQuery} returned in the page only in meaning, not in number; it names the query in
   * {@link #onQueryCanceled}.
   */
  default boolean onQuery(Browser browser, long queryId, String request, boolean persistent,
      QueryCallback callback) {
    return false;
  }

  /**
   * A query this listener took ended without its answer: the page called {@code
   * window.cefQueryCancel}, navigated to a new document, closed, or its renderer died. Answers to it
   * are ignored from now on.
   */
  default void onQueryCanceled(Browser browser, long queryId) {}
  /**
   * The input-method composition's range changed: {@code selectedRange} of the element's text, and
   * the view rectangle of each of its characters (device-independent view coordinates), for placing
   * a candidate window.
   */
  default void onImeCompositionRangeChanged(
      Browser browser, Range selectedRange, List<Rectangle> characterBounds) {}

  // ---- Questions of trust ----
  // Each is a question: return true and answer its callback once (now or later, from any thread),
  // or false to leave it, which gives CEF's default as a browser without a listener does. An
  // unanswered question is withdrawn when the page moves on or the browser closes.

  /**
   * The page at {@code origin} ("https://example.org") asks for {@code permissions}
   * (geolocation, notifications, camera and microphone, clipboard read, ...), all granted or
   * refused together. False (the default): denied.
   */
  default boolean onPermissionRequest(Browser browser, String origin, Set<Permission> permissions,
      PermissionCallback callback) {
    return false;
  }

  /**
   * A server ({@code isProxy} false) or proxy asks for a login for {@code realm} at {@code
   * host}:{@code port} with {@code scheme} ("basic", "digest", ...) while loading {@code
   * originUrl}. False (the default): cancelled, and the page shows the server's refusal.
   */
  default boolean onAuthRequest(Browser browser, String originUrl, boolean isProxy, String host,
      int port, String realm, String scheme, AuthCallback callback) {
    return false;
  }

  /**
   * The certificate of {@code requestUrl} does not verify: {@code errorCode} is CEF's
   * ERR_CERT_* value (-200 common name invalid, -201 date invalid, -202 authority invalid, ...).
   * {@link CertificateCallback#allow} loads it anyway. False (the default): refused, and the
   * load fails with {@code errorCode}.
   */
  default boolean onCertificateError(Browser browser, int errorCode, String requestUrl,
      CertificateInfo certificate, CertificateCallback callback) {
    return false;
  }

  /**
   * The page started dragging {@code data} (its link and text; never files) with the {@link
   * DragOperations} mask {@code allowedOps}, at {@code x}, {@code y} in screen coordinates. Return
   * true to run the drag; the application then ends it with {@link Browser#dragSourceEndedAt} and
   * {@link Browser#dragSourceSystemDragEnded}, now or later. False (the default) cancels it: the
   * page sees its {@code dragend} with nothing dropped and goes on.
   */
  default boolean onStartDragging(Browser browser, DragData data, int allowedOps, int x, int y) {
    return false;
  }

  /**
   * During a drag over the view the page's answer changed: the {@link DragOperations} value it
   * accepts there ({@link DragOperations#NONE}: no drop here), for the cursor.
   */
  default void onUpdateDragCursor(Browser browser, int operation) {}

  /**
   * A result of {@link Browser#find}: request {@code identifier}, {@code count} matches, the
   * active match's rectangle in view coordinates and its 1-based ordinal (0: none), and whether
   * this is the request's last report.
   */
  default void onFindResult(Browser browser, int identifier, int count, Rectangle selectionRect,
      int activeMatchOrdinal, boolean finalUpdate) {}
}
