package tarnwick.cef;

import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.function.Consumer;
import tarnwick.cef.jni.DirtyRectangleFrames;
import java.util.function.Predicate;
import tarnwick.cef.jni.JNIBrowser;
import tarnwick.cef.jni.JNICef;
import tarnwick.cef.jni.PageEventPeer;
import tarnwick.cef.jni.ReusedFrameBuffers;

/**
 * CEF inside this JVM through the JNI library. CEF runs once per process, so one such runtime exists
 * at a time. The creating thread becomes CEF's UI thread: pumping, browser calls and close happen on
 * it (other threads use {@link #invokeLater}); calls from another thread are refused with {@link
 * IllegalStateException} before they reach the native side.
 */
final class InProcessRuntime implements CefRuntime {
  private final Thread owner;
  private final List<InProcessBrowser> browsers = new ArrayList<>(); // owner thread only
  private final ConcurrentLinkedQueue<Runnable> tasks = new ConcurrentLinkedQueue<>();
  private boolean closed; // owner thread only

  InProcessRuntime(Path extractionDir) {
    Objects.requireNonNull(extractionDir, "extractionDir");
    if (JNICef.isRunning()) {
      throw new IllegalStateException(
          "CEF already runs in this JVM: one in-process runtime at a time");
    }
    if (!JNICef.initialize(extractionDir)) {
      throw new IllegalStateException(
          "CEF did not start from " + extractionDir + " (see debug.log there)");
    }
    owner = Thread.currentThread();
  }

  @Override
  public Mode mode() {
    return Mode.IN_PROCESS;
  }

  @Override
  public Browser createBrowser(String url, RenderHandlerPeer peer) {
    checkOwner("createBrowser");
    // The runtime's contract already says a frame is valid only until onPaint returns, so its
    // peers take reused buffers: no allocation per frame.
    EventPeer eventPeer = peer instanceof DirtyRectanglesPeer
        ? new DirtyEventPeer((DirtyRectanglesPeer) peer)
        : new EventPeer(Objects.requireNonNull(peer));
    InProcessBrowser browser =
        new InProcessBrowser(new JNIBrowser(url == null ? "" : url, eventPeer));
    eventPeer.browser = browser;
    browsers.add(browser);
    return browser;
  }

  // Runtime thread, inside the opener's onBeforePopup: the browser of a popup the application let
  // open, with its own peer and listener.
  private InProcessBrowser createPopupBrowser(RenderHandlerPeer peer, BrowserListener listener) {
    EventPeer eventPeer = new EventPeer(peer);
    InProcessBrowser browser = new InProcessBrowser(JNIBrowser.createPopup(eventPeer));
    browser.listener = listener;
    eventPeer.browser = browser;
    browsers.add(browser);
    return browser;
  }

  @Override
  public void pump() {
    checkOwner("pump");
    JNICef.pumpLoop();
    Runnable task;
    while ((task = tasks.poll()) != null) {
      task.run();
    }
  }

  @Override
  public void invokeLater(Runnable task) {
    tasks.add(Objects.requireNonNull(task));
  }

  /** Any thread while the runtime runs. */
  @Override
  public void registerResourceHandler(String scheme, String domain, ResourceHandler handler) {
    if (closed) {
      throw new IllegalStateException("the in-process runtime is closed");
    }
    JNICef.registerResourceHandler(scheme, domain == null ? "" : domain,
        new tarnwick.cef.jni.ResourceBridge(handler));
  }

  /** Closes the open browsers and shuts CEF down. Must run on the creating thread. */
  @Override
  public void close() {
    checkThread("close");
    if (closed) {
      return;
    }
    closed = true;
    for (InProcessBrowser browser : browsers) {
      browser.close();
    }
    browsers.clear();
    tasks.clear();
    JNICef.shutdown();
  }

  private void checkOwner(String operation) {
    checkThread(operation);
    if (closed) {
      throw new IllegalStateException("the in-process runtime is closed");
    }
  }

  private void checkThread(String operation) {
    if (Thread.currentThread() != owner) {
      throw new IllegalStateException(operation + " must run on the thread that created the "
          + "in-process runtime (" + owner.getName() + "); use invokeLater from other threads");
    }
  }

  /**
   * The peer the native side calls: the application's peer for geometry and frames (marked for
   * reused frame buffers), the browser's listener for page events. Runtime thread only (the thread
   * that pumps).
   */
  private static class EventPeer
      implements RenderHandlerPeer, PageEventPeer, ReusedFrameBuffers {
    private static final System.Logger LOG = System.getLogger("tarnwick.cef");

    private final RenderHandlerPeer peer;
    // Set right after the browser is made, before the runtime pumps again.
    InProcessBrowser browser;

    EventPeer(RenderHandlerPeer peer) {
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

    // A listener's failure is the application's: logged here, so the native side's exception line
    // does not blame the browser.
    private void deliver(String event, Consumer<BrowserListener> call) {
      BrowserListener listener = browser == null ? null : browser.listener;
      if (listener == null) {
        return;
      }
      try {
        call.accept(listener);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
      }
    }

    @Override
    public void onLoadStart() {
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

    @Override
    public boolean onStartDragging(String[] texts, int allowedOps, int x, int y) {
      DragData data = DragData.fromTexts(texts);
      boolean[] runs = {false};
      deliver("onStartDragging",
          l -> runs[0] = l.onStartDragging(browser, data, allowedOps, x, y));
      return runs[0];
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
      current.questions.withdraw(questionId);
      current.queries.withdrawn(current, current.listener, questionId);
    }

    @Override
    public boolean onJSDialog(long questionId, int type, String originUrl, String message,
        String defaultPrompt) {
      BrowserListener listener = browser == null ? null : browser.listener;
      if (listener == null) {
        return false;
      }
      JSDialogCallback callback = browser.trackDialog(questionId);
      try {
        if (listener.onJSDialog(browser, JSDialogType.fromCefValue(type), originUrl, message,
            defaultPrompt, callback)) {
          return true;
        }
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onJSDialog", e);
      }
      browser.questions.forget(questionId);
      return false;
    }

    @Override
    public boolean onBeforeUnloadDialog(long questionId, String message, boolean isReload) {
      BrowserListener listener = browser == null ? null : browser.listener;
      if (listener == null) {
        return false;
      }
      JSDialogCallback callback = browser.trackDialog(questionId);
      try {
        if (listener.onBeforeUnloadDialog(browser, message, isReload, callback)) {
          return true;
        }
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onBeforeUnloadDialog", e);
      }
      browser.questions.forget(questionId);
      return false;
    }

    @Override
    public long onBeforePopup(String targetUrl, String targetFrameName, boolean userGesture,
        int disposition, int x, int y, int width, int height) {
      BrowserListener listener = browser == null ? null : browser.listener;
      if (listener == null) {
        return POPUP_NOT_ANSWERED;
      }
      PopupAction action;
      try {
        action = listener.onBeforePopup(browser, targetUrl, targetFrameName, userGesture,
            new PopupFeatures(given(x), given(y), given(width), given(height)));
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onBeforePopup", e);
        return POPUP_NOT_ANSWERED;
      }
      if (action == null) {
        return POPUP_NOT_ANSWERED;
      }
      switch (action.kind()) {
        case LOAD_HERE:
          return POPUP_LOAD_HERE;
        case NEW_BROWSER:
          return browser.openPopup(action.peer(), action.listener()).browser.popupHandle();
        default:
          return POPUP_CANCEL;
      }
    }

    private static Integer given(int value) {
      return value == Integer.MIN_VALUE ? null : value;
    }

    @Override
    public void onAfterCreated() {
      deliver("onAfterCreated", l -> l.onAfterCreated(browser));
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
      BrowserListener listener = browser == null ? null : browser.listener;
      if (listener == null) {
        return false;
      }
      ContextMenuParams params = new ContextMenuParams(x, y, typeFlags, linkUrl, sourceUrl,
          pageUrl, titleText, selectionText, editable, editFlags);
      List<MenuItem> items = new ArrayList<>();
      for (int i = 0; i < commandIds.length; i++) {
        items.add(commandIds[i] == MenuItem.SEPARATOR_ID ? MenuItem.separator()
            : new MenuItem(commandIds[i], labels[i] == null ? "" : labels[i], enabled[i]));
      }
      ContextMenuCallback callback = new ContextMenuCallback(
          browser.browser, questionId, browser.questions.track(questionId));
      boolean taken = false;
      try {
        taken = listener.onContextMenu(browser, params, List.copyOf(items), callback);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onContextMenu", e);
      }
      if (!taken) {
        browser.questions.forget(questionId);
      }
      return taken;
    }

    // File choosers and downloads: the listener's answer goes through the JNIBrowser's question
    // table. A listener that throws leaves the question to the native side, which cancels it.
    private boolean ask(String event, Predicate<BrowserListener> call) {
      BrowserListener listener = browser == null ? null : browser.listener;
      if (listener == null) {
        return false;
      }
      try {
        return call.test(listener);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
        return false;
      }
    }

    // A question the listener did not take is left to the native side: no longer tracked.
    private boolean tracked(long questionId, boolean taken) {
      if (!taken) {
        browser.questions.forget(questionId);
      }
      return taken;
    }

    @Override
    public boolean onFileDialog(long questionId, int mode, String title, String defaultPath,
        String[] acceptFilters) {
      if (browser == null) {
        return false;
      }
      FileDialogCallback callback = new FileDialogCallback(
          browser.browser, questionId, browser.questions.track(questionId));
      List<String> filters = List.of(acceptFilters);
      return tracked(questionId, ask("onFileDialog", l -> l.onFileDialog(browser,
          FileDialogMode.fromCefValue(mode), title, defaultPath, filters, callback)));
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
      BeforeDownloadCallback callback = new BeforeDownloadCallback(
          browser.browser, questionId, browser.questions.track(questionId));
      return tracked(questionId, ask("onBeforeDownload", l -> l.onBeforeDownload(browser, item,
          suggestedName, callback)));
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
      DownloadItemCallback callback = new DownloadItemCallback(browser.browser, questionId);
      deliver("onDownloadUpdated", l -> l.onDownloadUpdated(browser, item, callback));
    }

    // Queries: false fails the query as CEF does.
    @Override
    public boolean onQuery(long queryId, String request, boolean persistent) {
      InProcessBrowser current = browser;
      return current != null
          && current.queries.ask(current, current.listener, queryId, request, persistent);
    }

    // Questions of trust: false gives CEF's default (denied, cancelled, refused; INFO natively).
    @Override
    public boolean onPermissionRequest(long questionId, String origin, int permissionTypes,
        int mediaTypes) {
      InProcessBrowser current = browser;
      BrowserListener listener = current == null ? null : current.listener;
      return listener != null && TrustQuestionDispatch.permission(current, listener,
          current.browser, questionId, origin, permissionTypes, mediaTypes);
    }

    @Override
    public boolean onAuthRequest(long questionId, String originUrl, boolean isProxy, String host,
        int port, String realm, String scheme) {
      InProcessBrowser current = browser;
      BrowserListener listener = current == null ? null : current.listener;
      return listener != null && TrustQuestionDispatch.auth(current, listener, current.browser,
          questionId, originUrl, isProxy, host, port, realm, scheme);
    }

    @Override
    public boolean onCertificateError(long questionId, int errorCode, String requestUrl,
        String subject, String issuer, long validFromMillis, long validUntilMillis,
        String sha256) {
      InProcessBrowser current = browser;
      BrowserListener listener = current == null ? null : current.listener;
      return listener != null && TrustQuestionDispatch.certificate(current, listener,
          current.browser, questionId, errorCode, requestUrl, subject, issuer, validFromMillis,
          validUntilMillis, sha256);
    }
  }

  /** The common browser API over a {@link JNIBrowser}, confined to the runtime's thread. */
  private final class InProcessBrowser implements Browser {
    private final JNIBrowser browser;
    // Read by the event peer on the runtime thread; volatile so a listener set from the runtime
    // thread before a pump is seen by it whatever the JIT does.
    volatile BrowserListener listener;
    // The questions the listener took and that are still open (dialogs, menus, file questions).
    final OpenQuestions questions = new OpenQuestions();
    // onBeforeClose has been delivered (runtime thread only).
    private boolean closeTold;

    // The page's queries; answered through the JNI browser from any thread.
    final QueryDispatch queries;

    InProcessBrowser(JNIBrowser browser) {
      this.browser = browser;
      this.queries = new QueryDispatch(browser);
      this.devToolsListeners = new DevToolsListeners(
          on -> browser.devToolsEvents(on ? new tarnwick.cef.jni.DevToolsReceiver() {
            @Override
            public void onDevToolsEvent(String method, byte[] paramsJson) {
              InProcessBrowser.this.devToolsListeners.deliver(InProcessBrowser.this, method,
                  new String(paramsJson, java.nio.charset.StandardCharsets.UTF_8));
            }
          } : null));
    }

    // DevTools event listeners; the first turns the native side's events on.
    private final DevToolsListeners devToolsListeners;

    @Override
    public java.util.concurrent.CompletableFuture<String> executeDevToolsMethod(
        String method, String paramsJson) {
      checkThread("executeDevToolsMethod");
      return browser.devToolsMethod(method, paramsJson);
    }

    @Override
    public Registration addDevToolsEventListener(DevToolsEventListener listener) {
      checkThread("addDevToolsEventListener");
      return devToolsListeners.add(listener);
    }

    private volatile double zoomLevel;

    @Override
    public void find(String text, boolean forward, boolean matchCase, boolean findNext) {
      checkThread("find");
      browser.findText(text == null ? "" : text, forward, matchCase, findNext);
    }

    @Override
    public void stopFinding(boolean clearSelection) {
      checkThread("stopFinding");
      browser.stopFindingText(clearSelection);
    }

    @Override
    public void setZoomLevel(double level) {
      checkThread("setZoomLevel");
      browser.zoom(level);
      zoomLevel = level;
    }

    @Override
    public double getZoomLevel() {
      return zoomLevel;
    }

    @Override
    public boolean isReady() {
      checkThread("isReady");
      return browser.isBrowserReady();
    }

    @Override
    public boolean isClosed() {
      return browser.isClosed() || closeTold;
    }

    @Override
    public void loadURL(String url) {
      checkThread("loadURL");
      browser.navigate(url == null ? "" : url);
    }

    @Override
    public void reload(boolean ignoreCache) {
      checkThread("reload");
      browser.reloadPage(ignoreCache);
    }

    @Override
    public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {
      checkThread("sendMouseMoveEvent");
      browser.mouseMoved(x, y, mouseLeave);
    }

    @Override
    public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {
      checkThread("sendMouseClickEvent");
      browser.mouseClicked(x, y, mouseUp, clickCount);
    }

    @Override
    public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
      checkThread("sendMouseWheelEvent");
      browser.mouseWheelMoved(x, y, deltaX, deltaY);
    }

    @Override
    public void sendKeyEvent(KeyEvent event) {
      checkThread("sendKeyEvent");
      browser.keyEvent(event);
    }

    @Override
    public void setFocus(boolean focus) {
      checkThread("setFocus");
      browser.focusChanged(focus);
    }

    @Override
    public void wasResized() {
      checkThread("wasResized");
      browser.viewResized();
    }

    @Override
    public void goBack() {
      checkThread("goBack");
      browser.navigateBack();
    }

    @Override
    public void goForward() {
      checkThread("goForward");
      browser.navigateForward();
    }

    @Override
    public void stopLoad() {
      checkThread("stopLoad");
      browser.stopLoading();
    }

    @Override
    public void executeJavaScript(String code, String scriptUrl, int startLine) {
      checkThread("executeJavaScript");
      browser.runJavaScript(code == null ? "" : code, scriptUrl == null ? "" : scriptUrl,
          startLine);
    }

    @Override
    public void sendMouseClickEvent(
        int x, int y, MouseButton button, boolean mouseUp, int clickCount, int modifiers) {
      checkThread("sendMouseClickEvent");
      browser.mouseClicked(x, y, Objects.requireNonNull(button, "button").code(), mouseUp,
          clickCount, modifiers);
    }

    @Override
    public void sendMouseMoveEvent(int x, int y, boolean mouseLeave, int modifiers) {
      checkThread("sendMouseMoveEvent");
      browser.mouseMoved(x, y, mouseLeave, modifiers);
    }

    @Override
    public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY, int modifiers) {
      checkThread("sendMouseWheelEvent");
      browser.mouseWheelMoved(x, y, deltaX, deltaY, modifiers);
    }

    @Override
    public void undo() {
      edit("undo", 0);
    }

    @Override
    public void redo() {
      edit("redo", 1);
    }

    @Override
    public void cut() {
      edit("cut", 2);
    }

    @Override
    public void copy() {
      edit("copy", 3);
    }

    @Override
    public void paste() {
      edit("paste", 4);
    }

    @Override
    public void delete() {
      edit("delete", 5);
    }

    @Override
    public void selectAll() {
      edit("selectAll", 6);
    }

    private void edit(String operation, int command) {
      checkThread(operation);
      browser.edit(command);
    }

    public void imeSetComposition(String text, List<CompositionUnderline> underlines,
        Range replacementRange, Range selectionRange) {
      checkThread("imeSetComposition");
      Range replacement = replacementRange == null ? Range.INVALID : replacementRange;
      Range selection = selectionRange == null ? Range.INVALID : selectionRange;
      browser.composition(text == null ? "" : text, ImeArguments.flatten(underlines),
          replacement.from(), replacement.to(), selection.from(), selection.to());
    }

    @Override
    public void imeCommitText(String text, Range replacementRange, int relativeCursorPos) {
      checkThread("imeCommitText");
      Range replacement = replacementRange == null ? Range.INVALID : replacementRange;
      browser.commitText(
          text == null ? "" : text, replacement.from(), replacement.to(), relativeCursorPos);
    }

    @Override
    public void imeFinishComposingText(boolean keepSelection) {
      checkThread("imeFinishComposingText");
      browser.finishComposingText(keepSelection);
    }

    @Override
    public void imeCancelComposition() {
      checkThread("imeCancelComposition");
      browser.cancelComposition();
    }

    @Override
    public void dragTargetDragEnter(DragData data, int x, int y, int modifiers, int allowedOps) {
      checkThread("dragTargetDragEnter");
      Objects.requireNonNull(data, "data");
      browser.dragEnter(data.texts(), data.filePaths(), x, y, modifiers, allowedOps);
    }

    @Override
    public void dragTargetDragOver(int x, int y, int modifiers, int allowedOps) {
      checkThread("dragTargetDragOver");
      browser.dragOver(x, y, modifiers, allowedOps);
    }

    @Override
    public void dragTargetDragLeave() {
      checkThread("dragTargetDragLeave");
      browser.dragLeave();
    }

    @Override
    public void dragTargetDrop(int x, int y, int modifiers) {
      checkThread("dragTargetDrop");
      browser.drop(x, y, modifiers);
    }

    @Override
    public void dragSourceEndedAt(int x, int y, int operation) {
      checkThread("dragSourceEndedAt");
      browser.dragSourceEnded(x, y, operation);
    }

    @Override
    public void dragSourceSystemDragEnded() {
      checkThread("dragSourceSystemDragEnded");
      browser.dragSourceSystemEnded();
    }

    @Override
    public void setListener(BrowserListener newListener) {
      checkThread("setListener");
      if (browser.isClosed()) {
        throw new IllegalStateException("browser is closed");
      }
      listener = newListener;
    }

    @Override
    public void close() {
      checkThread("close");
      if (browser.isClosed()) {
        return;
      }
      browser.close();
      tellClosed();
    }

    InProcessBrowser openPopup(RenderHandlerPeer peer, BrowserListener popupListener) {
      return createPopupBrowser(peer, popupListener);
    }

    JSDialogCallback trackDialog(long questionId) {
      // The answer goes through this browser's JNIBrowser, which ignores it once closed.
      return new JSDialogCallback(browser, questionId, questions.track(questionId));
    }

    // Runtime thread: the page closed its window. The listener hears it now; the handle is given
    // back after the native side has finished its close.
    void closedByPage() {
      tellClosed();
      invokeLater(() -> {
        browser.close();
        browsers.remove(this);
      });
    }

    private void tellClosed() {
      if (closeTold) {
        return;
      }
      closeTold = true;
      questions.withdrawAll();
      BrowserListener current = listener;
      if (current != null) {
        try {
          current.onBeforeClose(this);
        } catch (RuntimeException e) {
          System.getLogger("tarnwick.cef")
              .log(System.Logger.Level.WARNING, "browser listener failed in onBeforeClose", e);
        }
      }
    }
  }

  /** The event peer of an application peer that takes frames as their changed rectangles. */
  private static final class DirtyEventPeer extends EventPeer implements DirtyRectangleFrames {
    private final DirtyRectanglesPeer dirtyPeer;

    DirtyEventPeer(DirtyRectanglesPeer peer) {
      super(peer);
      this.dirtyPeer = peer;
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height, int[] dirtyRects) {
      dirtyPeer.onPaint(buffer, width, height, DirtyRectangleFrames.rectangles(dirtyRects));
    }
  }
}
