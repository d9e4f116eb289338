package tarnwick.cef;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.function.Predicate;
import tarnwick.cef.jni.DirtyRectangleFrames;
import tarnwick.cef.jni.PageEventPeer;
import tarnwick.cef.jni.ReusedFrameBuffers;

/**
 * The peer the native side calls for one in-process browser: the application's peer for geometry
 * and frames (marked for reused frame buffers), the browser's listeners for page events and
 * questions. Not thread-safe: runtime thread only (the thread that pumps).
 */
class InProcessEventPeer
    implements RenderHandlerPeer, PageEventPeer, ReusedFrameBuffers {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private final RenderHandlerPeer peer;
  // Set right after the browser is made, before the runtime pumps again.
  InProcessBrowser browser;

  InProcessEventPeer(RenderHandlerPeer peer) {
    this.peer = peer;
  }

  @Override
  public Rectangle getRootScreenRect() {
    return peer.getRootScreenRect();
  }

  @Override
  public Rectangle getViewRect() {
    return peer.getViewRect();
  }

  @Override
  public ScreenInfo getScreenInfo() {
    return peer.getScreenInfo();
  }

  @Override
  public Point getScreenPoint(int viewX, int viewY) {
    return peer.getScreenPoint(viewX, viewY);
  }

  @Override
  public void onPaint(ByteBuffer buffer, int width, int height) {
    peer.onPaint(buffer, width, height);
  }

  @Override
  public void onPopupShow(boolean show) {
    peer.onPopupShow(show);
  }

  @Override
  public void onPopupSize(Rectangle rect) {
    peer.onPopupSize(rect);
  }

  // The browser's listeners, once onAfterCreated has reached them (it comes first); null when
  // nothing may hear events any more. A listener's failure is logged by the composition.
  private BrowserListeners events() {
    InProcessBrowser current = browser;
    if (current == null || current.closeRequested) {
      return null;
    }
    if (!current.listeners.afterCreatedTold()) {
      current.listeners.onAfterCreated(current);
    }
    return current.listeners;
  }

  private void deliver(String event, Consumer<BrowserListener> call) {
    BrowserListeners listeners = events();
    if (listeners == null) {
      return;
    }
    try {
      call.accept(listeners);
    } catch (RuntimeException e) {
      LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
    }
  }

  @Override
  public void onLoadStart() {
    InProcessBrowser current = browser;
    if (current != null) {
      current.evaluations.cancelAll("the page navigated away");
    }
    deliver("onLoadStart", l -> l.onLoadStart(browser));
  }

  @Override
  public void onLoadEnd(int httpStatusCode) {
    deliver("onLoadEnd", l -> l.onLoadEnd(browser, httpStatusCode));
  }

  @Override
  public void onLoadError(int errorCode, String errorText, String failedUrl) {
    deliver("onLoadError", l -> l.onLoadError(browser, errorCode, errorText, failedUrl));
  }

  @Override
  public void onLoadingStateChange(boolean isLoading, boolean canGoBack, boolean canGoForward) {
    deliver("onLoadingStateChange",
        l -> l.onLoadingStateChange(browser, isLoading, canGoBack, canGoForward));
  }

  @Override
  public void onTitleChange(String title) {
    deliver("onTitleChange", l -> l.onTitleChange(browser, title));
  }

  @Override
  public void onAddressChange(String url) {
    deliver("onAddressChange", l -> l.onAddressChange(browser, url));
  }

  @Override
  public void onImeCompositionRangeChanged(int from, int to, int[] bounds) {
    Range range = Range.orInvalid(from, to);
    List<Rectangle> rects = ImeArguments.rectangles(bounds);
    deliver("onImeCompositionRangeChanged",
        l -> l.onImeCompositionRangeChanged(browser, range, rects));
  }

  // A drag the page starts is a question: the first listener that takes it runs it.
  @Override
  public boolean onStartDragging(String[] texts, int allowedOps, int x, int y) {
    DragData data = DragData.fromTexts(texts);
    BrowserListeners listeners = events();
    return listeners != null && listeners.onStartDragging(browser, data, allowedOps, x, y);
  }

  @Override
  public void onUpdateDragCursor(int operation) {
    deliver("onUpdateDragCursor", l -> l.onUpdateDragCursor(browser, operation));
  }

  @Override
  public void onFindResult(int identifier, int count, int x, int y, int width, int height,
      int activeMatchOrdinal, boolean finalUpdate) {
    Rectangle rect = new Rectangle(x, y, width, height);
    deliver("onFindResult", l -> l.onFindResult(browser, identifier, count, rect,
        activeMatchOrdinal, finalUpdate));
  }

  @Override
  public void onCursorChange(int cefCursorType) {
    CursorType cursor = CursorType.fromCefValue(cefCursorType);
    deliver("onCursorChange", l -> l.onCursorChange(browser, cursor));
  }

  // ---- Dialogs, popups and the browser's life ----

  @Override
  public void onQuestionWithdrawn(long questionId) {
    // One withdrawal for every kind of question: a dialog's callback, then a query.
    InProcessBrowser current = browser;
    if (current == null) {
      return;
    }
    if (!current.questions.withdraw(questionId)) {
      current.queries.withdrawn(current, current.listeners, questionId);
    }
  }

  @Override
  public boolean onJSDialog(long questionId, int type, String originUrl, String message,
      String defaultPrompt) {
    BrowserListeners listeners = events();
    if (listeners == null) {
      return false;
    }
    JSDialogCallback callback =
        new JSDialogCallback(browser.jni, questionId, browser.questions.track(questionId));
    return browser.tracked(questionId, listeners.onJSDialog(browser,
        JSDialogType.fromCefValue(type), originUrl, message, defaultPrompt, callback));
  }

  @Override
  public boolean onBeforeUnloadDialog(long questionId, String message, boolean isReload) {
    BrowserListeners listeners = events();
    if (listeners == null) {
      return false;
    }
    JSDialogCallback callback =
        new JSDialogCallback(browser.jni, questionId, browser.questions.track(questionId));
    return browser.tracked(questionId,
        listeners.onBeforeUnloadDialog(browser, message, isReload, callback));
  }

  @Override
  public long onBeforePopup(String targetUrl, String targetFrameName, boolean userGesture,
      int disposition, int x, int y, int width, int height) {
    BrowserListeners listeners = events();
    if (listeners == null) {
      return POPUP_NOT_ANSWERED;
    }
    PopupAction action = listeners.onBeforePopup(browser, targetUrl, targetFrameName,
        userGesture, new PopupFeatures(given(x), given(y), given(width), given(height)));
    if (action == null) {
      return POPUP_NOT_ANSWERED;
    }
    switch (action.kind()) {
      case LOAD_HERE:
        return POPUP_LOAD_HERE;
      case NEW_BROWSER:
        return browser.openPopup(action.peer(), action.listeners()).jni.popupHandle();
      default:
        return POPUP_CANCEL;
    }
  }

  private static Integer given(int value) {
    return value == Integer.MIN_VALUE ? null : value;
  }

  @Override
  public void onAfterCreated() {
    InProcessBrowser current = browser;
    if (current != null) {
      current.ready = true;
    }
    events(); // tells the listeners, once
  }

  @Override
  public void onBeforeClose() {
    // Only a close the page made reaches here: the application's own close detaches this peer
    // first and tells the listener itself.
    if (browser != null) {
      browser.closedByPage();
    }
  }

  @Override
  public void onTooltip(String text) {
    deliver("onTooltip", l -> l.onTooltip(browser, text));
  }

  @Override
  public void onStatusMessage(String text) {
    deliver("onStatusMessage", l -> l.onStatusMessage(browser, text));
  }

  @Override
  public boolean onContextMenu(long questionId, int x, int y, int typeFlags, int mediaType,
      int editFlags, boolean editable, String linkUrl, String sourceUrl, String pageUrl,
      String frameUrl, String titleText, String selectionText, int[] commandIds,
      String[] labels, boolean[] enabled) {
    BrowserListeners listeners = events();
    if (listeners == null) {
      return false;
    }
    ContextMenuParams params = new ContextMenuParams(x, y, typeFlags, linkUrl, sourceUrl,
        pageUrl, titleText, selectionText, editable, editFlags);
    List<MenuItem> items = new ArrayList<>();
    for (int i = 0; i < commandIds.length; i++) {
      items.add(commandIds[i] == MenuItem.SEPARATOR_ID ? MenuItem.separator()
          : new MenuItem(commandIds[i], labels[i] == null ? "" : labels[i], enabled[i]));
    }
    ContextMenuCallback callback =
        new ContextMenuCallback(browser.jni, questionId, browser.questions.track(questionId));
    return browser.tracked(questionId,
        listeners.onContextMenu(browser, params, List.copyOf(items), callback));
  }

  // File choosers and downloads: the listener's answer goes through the JNIBrowser's question
  // table. A listener that throws leaves the question to the native side, which cancels it.
  private boolean ask(String event, Predicate<BrowserListener> call) {
    BrowserListeners listeners = events();
    if (listeners == null) {
      return false;
    }
    try {
      return call.test(listeners);
    } catch (RuntimeException e) {
      LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
      return false;
    }
  }

  @Override
  public boolean onFileDialog(long questionId, int mode, String title, String defaultPath,
      String[] acceptFilters) {
    if (browser == null) {
      return false;
    }
    FileDialogCallback callback =
        new FileDialogCallback(browser.jni, questionId, browser.questions.track(questionId));
    List<String> filters = List.of(acceptFilters);
    return browser.tracked(questionId, ask("onFileDialog",
        l -> l.onFileDialog(browser, FileDialogMode.fromCefValue(mode), title, defaultPath,
            filters, callback)));
  }

  @Override
  public boolean onBeforeDownload(long questionId, int downloadId, String url,
      String suggestedName, String mimeType, String fullPath, long receivedBytes,
      long totalBytes, int percentComplete, boolean inProgress, boolean complete,
      boolean canceled) {
    if (browser == null) {
      return false;
    }
    DownloadItem item = new DownloadItem(downloadId, url, suggestedName, mimeType, fullPath,
        receivedBytes, totalBytes, percentComplete, inProgress, complete, canceled);
    BeforeDownloadCallback callback =
        new BeforeDownloadCallback(browser.jni, questionId, browser.questions.track(questionId));
    return browser.tracked(questionId, ask("onBeforeDownload",
        l -> l.onBeforeDownload(browser, item, suggestedName, callback)));
  }

  @Override
  public void onDownloadUpdated(long questionId, int downloadId, String url,
      String suggestedName, String mimeType, String fullPath, long receivedBytes,
      long totalBytes, int percentComplete, boolean inProgress, boolean complete,
      boolean canceled) {
    if (browser == null) {
      return;
    }
    DownloadItem item = new DownloadItem(downloadId, url, suggestedName, mimeType, fullPath,
        receivedBytes, totalBytes, percentComplete, inProgress, complete, canceled);
    DownloadItemCallback callback = new DownloadItemCallback(browser.jni, questionId);
    deliver("onDownloadUpdated", l -> l.onDownloadUpdated(browser, item, callback));
  }

  // Queries: false fails the query as CEF does.
  @Override
  public boolean onQuery(long queryId, String request, boolean persistent) {
    InProcessBrowser current = browser;
    if (current == null || events() == null) {
      return false;
    }
    return current.queries.ask(current, current.listeners, queryId, request, persistent);
  }

  // Questions of trust: false gives CEF's default (denied, cancelled, refused; INFO natively).
  @Override
  public boolean onPermissionRequest(long questionId, String origin, int permissionTypes,
      int mediaTypes) {
    BrowserListeners listeners = events();
    return listeners != null && TrustQuestionDispatch.permission(browser, listeners,
        browser.jni, questionId, origin, permissionTypes, mediaTypes);
  }

  @Override
  public boolean onAuthRequest(long questionId, String originUrl, boolean isProxy, String host,
      int port, String realm, String scheme) {
    BrowserListeners listeners = events();
    return listeners != null && TrustQuestionDispatch.auth(browser, listeners, browser.jni,
        questionId, originUrl, isProxy, host, port, realm, scheme);
  }

  @Override
  public boolean onCertificateError(long questionId, int errorCode, String requestUrl,
      String subject, String issuer, long validFromMillis, long validUntilMillis,
      String sha256) {
    BrowserListeners listeners = events();
    return listeners != null && TrustQuestionDispatch.certificate(browser, listeners,
        browser.jni, questionId, errorCode, requestUrl, subject, issuer, validFromMillis,
        validUntilMillis, sha256);
  }

  /** The event peer of an application peer that takes frames as their changed rectangles. */
  static final class Dirty extends InProcessEventPeer implements DirtyRectangleFrames {
    private final DirtyRectanglesPeer dirtyPeer;

    Dirty(DirtyRectanglesPeer peer) {
      super(peer);
      this.dirtyPeer = peer;
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height, int[] dirtyRects) {
      dirtyPeer.onPaint(buffer, width, height, DirtyRectangleFrames.rectangles(dirtyRects));
    }
  }
}
