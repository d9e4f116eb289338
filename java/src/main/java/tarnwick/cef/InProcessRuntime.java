package tarnwick.cef;

import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.LockSupport;
import java.util.function.Consumer;
import java.util.function.Predicate;
import tarnwick.cef.jni.DirtyRectangleFrames;
import tarnwick.cef.jni.JNIBrowser;
import tarnwick.cef.jni.JNICef;
import tarnwick.cef.jni.PageEventPeer;
import tarnwick.cef.jni.ReusedFrameBuffers;

/**
 * CEF inside this JVM through the JNI library. CEF runs once per process, so one such runtime exists
 * at a time. The creating thread becomes CEF's UI thread, the runtime's thread: it pumps, and every
 * peer and listener call comes on it. Browser calls from other threads are handed to it ({@link
 * #invokeLater}) in call order; a browser created from another thread is made there too, and
 * calls made on it before wait for that. {@link #pump()} and {@link #close()} belong to the
 * runtime's thread; with {@link CefRuntime.Pumping#OWN_THREAD} that is a thread of the runtime's own,
 * which pumps by itself (other threads' pump() then only waits a moment, their close() hands over
 * and waits).
 */
final class InProcessRuntime implements CefRuntime {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private final Thread owner;
  // Created here and by the runtime thread (popups); removed on the runtime thread.
  private final List<InProcessBrowser> browsers = new CopyOnWriteArrayList<>();
  private final ConcurrentLinkedQueue<Runnable> tasks = new ConcurrentLinkedQueue<>();
  private volatile boolean closed; // written on the runtime thread
  // The runtime pumps on a thread of its own (the owner) until closed.
  private volatile boolean ownThread;

  /**
   * A runtime on a thread of its own ("tavrel-runtime"), which starts CEF and pumps until the
   * runtime is closed. Returns once CEF runs; a failure to start is thrown here.
   */
  static InProcessRuntime onOwnThread(Path extractionDir) {
    CompletableFuture<InProcessRuntime> started = new CompletableFuture<>();
    Thread thread = new Thread(() -> {
      InProcessRuntime runtime;
      try {
        runtime = new InProcessRuntime(extractionDir);
        runtime.ownThread = true;
      } catch (RuntimeException | Error e) {
        started.completeExceptionally(e);
        return;
      }
      started.complete(runtime);
      runtime.pumpUntilClosed();
    }, "tavrel-runtime");
    thread.setDaemon(true);
    thread.start();
    try {
      return started.join();
    } catch (java.util.concurrent.CompletionException e) {
      throw e.getCause() instanceof RuntimeException ? (RuntimeException) e.getCause() : e;
    }
  }

  // The own thread's loop: pumps until closed; a task or listener that throws is logged.
  private void pumpUntilClosed() {
    while (!closed) {
      try {
        pump();
      } catch (RuntimeException e) {
        if (closed) {
          break;
        }
        LOG.log(System.Logger.Level.WARNING, "a task on the runtime's thread failed", e);
      }
      LockSupport.parkNanos(TimeUnit.MILLISECONDS.toNanos(1));
    }
  }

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
    return createBrowser(url, peer, null);
  }

  /**
   * On the runtime's thread the native browser is made now; from another thread it is made on the
   * runtime's thread, before any call made on the returned browser.
   */
  @Override
  public Browser createBrowser(String url, RenderHandlerPeer peer, BrowserListener listener) {
    Objects.requireNonNull(peer, "peer");
    if (closed) {
      throw new IllegalStateException("the in-process runtime is closed");
    }
    // The runtime's contract already says a frame is valid only until onPaint returns, so its
    // peers take reused buffers: no allocation per frame.
    EventPeer eventPeer = peer instanceof DirtyRectanglesPeer
        ? new DirtyEventPeer((DirtyRectanglesPeer) peer)
        : new EventPeer(peer);
    String initialUrl = url == null ? "" : url;
    InProcessBrowser browser = new InProcessBrowser(listener, initialUrl);
    eventPeer.browser = browser;
    browsers.add(browser);
    if (onRuntimeThread()) {
      try {
        browser.created(new JNIBrowser(initialUrl, eventPeer));
      } catch (RuntimeException e) {
        browsers.remove(browser);
        throw e;
      }
    } else {
      invokeLater(() -> {
        if (browser.closeRequested || closed) {
          browsers.remove(browser);
          return;
        }
        browser.created(new JNIBrowser(initialUrl, eventPeer));
      });
    }
    return browser;
  }

  // Runtime thread, inside the opener's onBeforePopup: the browser of a popup the application let
  // open, with its own peer and listeners.
  private InProcessBrowser createPopupBrowser(
      RenderHandlerPeer peer, List<BrowserListener> popupListeners) {
    EventPeer eventPeer = peer instanceof DirtyRectanglesPeer
        ? new DirtyEventPeer((DirtyRectanglesPeer) peer)
        : new EventPeer(peer);
    InProcessBrowser browser = new InProcessBrowser(null, "");
    for (BrowserListener listener : popupListeners) {
      browser.listeners.add(listener);
    }
    eventPeer.browser = browser;
    browser.created(JNIBrowser.createPopup(eventPeer));
    browsers.add(browser);
    return browser;
  }

  private boolean onRuntimeThread() {
    return Thread.currentThread() == owner;
  }

  /**
   * Runs the runtime's due work and the handed-over tasks. On another thread than the runtime's:
   * with a runtime that pumps on its own thread it only waits a moment (so {@link #pumpUntil}
   * waits there), otherwise it is refused.
   */
  @Override
  public void pump() {
    if (!onRuntimeThread() && ownThread) {
      if (closed) {
        throw new IllegalStateException("the in-process runtime is closed");
      }
      LockSupport.parkNanos(TimeUnit.MILLISECONDS.toNanos(1));
      return;
    }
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

  /**
   * Closes the open browsers and shuts CEF down, on the runtime's thread. A runtime that pumps on
   * its own thread takes the close from any thread and waits (at most 30 s) until it is done.
   */
  @Override
  public void close() {
    if (!onRuntimeThread() && ownThread) {
      if (closed) {
        return;
      }
      CompletableFuture<Void> done = new CompletableFuture<>();
      invokeLater(() -> {
        try {
          close();
        } finally {
          done.complete(null);
        }
      });
      try {
        done.get(30, TimeUnit.SECONDS);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      } catch (java.util.concurrent.ExecutionException | java.util.concurrent.TimeoutException e) {
        LOG.log(System.Logger.Level.WARNING, "the runtime's thread did not close in time", e);
      }
      return;
    }
    checkThread("close");
    if (closed) {
      return;
    }
    for (InProcessBrowser browser : browsers) {
      browser.close();
    }
    closed = true;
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
      JSDialogCallback callback = new JSDialogCallback(browser.jni, questionId);
      return browser.track(questionId, callback::withdraw, listeners.onJSDialog(browser,
          JSDialogType.fromCefValue(type), originUrl, message, defaultPrompt, callback));
    }

    @Override
    public boolean onBeforeUnloadDialog(long questionId, String message, boolean isReload) {
      BrowserListeners listeners = events();
      if (listeners == null) {
        return false;
      }
      JSDialogCallback callback = new JSDialogCallback(browser.jni, questionId);
      return browser.track(questionId, callback::withdraw,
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
      ContextMenuCallback callback = new ContextMenuCallback(browser.jni, questionId);
      return browser.track(questionId, callback::withdraw,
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
      FileDialogCallback callback = new FileDialogCallback(browser.jni, questionId);
      List<String> filters = List.of(acceptFilters);
      return browser.track(questionId, callback::withdraw, ask("onFileDialog",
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
      BeforeDownloadCallback callback = new BeforeDownloadCallback(browser.jni, questionId);
      return ask("onBeforeDownload", l -> l.onBeforeDownload(browser, item, suggestedName,
          callback));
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
  }

  /**
   * The common browser API over a {@link JNIBrowser}. Calls on the runtime's thread go to the
   * native side at once; calls from other threads are handed to the runtime's thread in call order
   * (as are calls made before a browser created from another thread exists).
   */
  private final class InProcessBrowser implements Browser {
    // Set once on the runtime thread, when the native browser is made.
    volatile JNIBrowser jni;
    final BrowserListeners listeners;
    final OpenQuestions questions = new OpenQuestions();
    final ScriptEvaluations evaluations = new ScriptEvaluations();
    // The page's queries; answered through the JNI browser from any thread.
    volatile QueryDispatch queries;
    // The runtime has created the browser (onAfterCreated), as last seen on the runtime thread.
    volatile boolean ready;
    // close() was called (on any thread): listeners hear nothing more.
    volatile boolean closeRequested;
    // onBeforeClose has been delivered (runtime thread only).
    private boolean closeTold;

    InProcessBrowser(BrowserListener first, String initialUrl) {
      this.listeners = new BrowserListeners(first);
      listeners.initialUrl(initialUrl);
    }

    // Runtime thread: the native browser exists.
    void created(JNIBrowser browser) {
      queries = new QueryDispatch(browser, evaluations);
      jni = browser;
    }

    // Runs `work` with the native browser: now on the runtime thread, else handed over. A closed
    // browser refuses at once; work handed over for one closed meanwhile is skipped.
    private void call(String operation, Consumer<JNIBrowser> work) {
      if (closeRequested) {
        throw new IllegalStateException("browser is closed (" + operation + ")");
      }
      JNIBrowser current = jni;
      if (current != null && onRuntimeThread()) {
        work.accept(current);
        return;
      }
      invokeLater(() -> {
        JNIBrowser now = jni;
        if (now != null && !closeRequested && !now.isClosed()) {
          work.accept(now);
        }
      });
    }

    @Override
    public boolean isReady() {
      JNIBrowser current = jni;
      if (current == null || closeRequested) {
        if (closeRequested) {
          throw new IllegalStateException("browser is closed");
        }
        return false;
      }
      // The native side answers from any thread.
      boolean now = current.isBrowserReady();
      ready = now;
      return now;
    }

    @Override
    public boolean isClosed() {
      JNIBrowser current = jni;
      return closeRequested || closeTold || (current != null && current.isClosed());
    }

    @Override
    public String getURL() {
      return listeners.url();
    }

    @Override
    public String getTitle() {
      return listeners.title();
    }

    @Override
    public boolean isLoading() {
      return listeners.loading();
    }

    @Override
    public boolean canGoBack() {
      return listeners.canGoBack();
    }

    @Override
    public boolean canGoForward() {
      return listeners.canGoForward();
    }

    @Override
    public void loadURL(String url) {
      String target = url == null ? "" : url;
      call("loadURL", b -> b.navigate(target));
    }

    @Override
    public void reload(boolean ignoreCache) {
      call("reload", b -> b.reloadPage(ignoreCache));
    }

    @Override
    public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {
      call("sendMouseMoveEvent", b -> b.mouseMoved(x, y, mouseLeave));
    }

    @Override
    public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {
      call("sendMouseClickEvent", b -> b.mouseClicked(x, y, mouseUp, clickCount));
    }

    @Override
    public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
      call("sendMouseWheelEvent", b -> b.mouseWheelMoved(x, y, deltaX, deltaY));
    }

    @Override
    public void sendKeyEvent(KeyEvent event) {
      Objects.requireNonNull(event, "event");
      call("sendKeyEvent", b -> b.keyEvent(event));
    }

    @Override
    public void setFocus(boolean focus) {
      call("setFocus", b -> b.focusChanged(focus));
    }

    @Override
    public void wasResized() {
      call("wasResized", JNIBrowser::viewResized);
    }

    @Override
    public void goBack() {
      call("goBack", JNIBrowser::navigateBack);
    }

    @Override
    public void goForward() {
      call("goForward", JNIBrowser::navigateForward);
    }

    @Override
    public void stopLoad() {
      call("stopLoad", JNIBrowser::stopLoading);
    }

    @Override
    public void executeJavaScript(String code, String scriptUrl, int startLine) {
      String script = code == null ? "" : code;
      String url = scriptUrl == null ? "" : scriptUrl;
      call("executeJavaScript", b -> b.runJavaScript(script, url, startLine));
    }

    @Override
    public CompletableFuture<String> evaluateJavaScript(String expression) {
      return evaluations.start(expression, script -> executeJavaScript(script, "", 0));
    }

    @Override
    public void sendMouseClickEvent(
        int x, int y, MouseButton button, boolean mouseUp, int clickCount, int modifiers) {
      int code = Objects.requireNonNull(button, "button").code();
      call("sendMouseClickEvent", b -> b.mouseClicked(x, y, code, mouseUp, clickCount, modifiers));
    }

    @Override
    public void sendMouseMoveEvent(int x, int y, boolean mouseLeave, int modifiers) {
      call("sendMouseMoveEvent", b -> b.mouseMoved(x, y, mouseLeave, modifiers));
    }

    @Override
    public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY, int modifiers) {
      call("sendMouseWheelEvent", b -> b.mouseWheelMoved(x, y, deltaX, deltaY, modifiers));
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
      call(operation, b -> b.edit(command));
    }

    @Override
    public void imeSetComposition(String text, List<CompositionUnderline> underlines,
        Range replacementRange, Range selectionRange) {
      Range replacement = replacementRange == null ? Range.INVALID : replacementRange;
      Range selection = selectionRange == null ? Range.INVALID : selectionRange;
      String composed = text == null ? "" : text;
      int[] lines = ImeArguments.flatten(underlines);
      call("imeSetComposition", b -> b.composition(composed, lines, replacement.from(),
          replacement.to(), selection.from(), selection.to()));
    }

    @Override
    public void imeCommitText(String text, Range replacementRange, int relativeCursorPos) {
      Range replacement = replacementRange == null ? Range.INVALID : replacementRange;
      String committed = text == null ? "" : text;
      call("imeCommitText", b -> b.commitText(
          committed, replacement.from(), replacement.to(), relativeCursorPos));
    }

    @Override
    public void imeFinishComposingText(boolean keepSelection) {
      call("imeFinishComposingText", b -> b.finishComposingText(keepSelection));
    }

    @Override
    public void imeCancelComposition() {
      call("imeCancelComposition", JNIBrowser::cancelComposition);
    }

    @Override
    public void setListener(BrowserListener newListener) {
      checkOpen();
      listeners.set(newListener);
    }

    @Override
    public void addListener(BrowserListener listener) {
      checkOpen();
      listeners.add(listener);
    }

    @Override
    public void removeListener(BrowserListener listener) {
      listeners.remove(listener);
    }

    private void checkOpen() {
      if (isClosed()) {
        throw new IllegalStateException("browser is closed");
      }
    }

    /**
     * On the runtime thread: closes now and tells the listeners. From another thread: the
     * listeners hear nothing more from now on, and the close runs on the runtime thread.
     */
    @Override
    public void close() {
      if (!onRuntimeThread()) {
        if (closeRequested) {
          return;
        }
        closeRequested = true;
        invokeLater(this::closeNow);
        return;
      }
      closeNow();
    }

    // Runtime thread.
    private void closeNow() {
      JNIBrowser current = jni;
      if (current == null) {
        closeRequested = true; // never made: nothing to close
        browsers.remove(this);
        return;
      }
      if (current.isClosed()) {
        return;
      }
      current.close();
      tellClosed();
      closeRequested = true;
    }

    InProcessBrowser openPopup(RenderHandlerPeer peer, List<BrowserListener> popupListeners) {
      return createPopupBrowser(peer, popupListeners);
    }

    // Runtime thread: files a question the listeners took, so that its withdrawal reaches it.
    boolean track(long questionId, Runnable withdraw, boolean taken) {
      if (taken) {
        questions.put(questionId, withdraw);
      }
      return taken;
    }

    // Runtime thread: the page closed its window. The listener hears it now; the handle is given
    // back after the native side has finished its close.
    void closedByPage() {
      tellClosed();
      invokeLater(() -> {
        jni.close();
        browsers.remove(this);
      });
    }

    private void tellClosed() {
      if (closeTold) {
        return;
      }
      closeTold = true;
      questions.withdrawAll();
      evaluations.cancelAll("the browser closed");
      // A close from another thread silenced the listeners; they still hear the close itself.
      listeners.onBeforeClose(this);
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
