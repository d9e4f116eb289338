package tarnwick.cef;

import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.function.Consumer;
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
    EventPeer eventPeer = new EventPeer(Objects.requireNonNull(peer));
    InProcessBrowser browser =
        new InProcessBrowser(new JNIBrowser(url == null ? "" : url, eventPeer));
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
  private static final class EventPeer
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
      Range range = (from == -1 && to == -1) || (from >= 0 && to >= from)
          ? new Range(from, to) : Range.INVALID;
      List<Rectangle> rects = ImeArguments.rectangles(bounds);
      deliver("onImeCompositionRangeChanged",
          l -> l.onImeCompositionRangeChanged(browser, range, rects));
    }

    @Override
    public void onCursorChange(int cefCursorType) {
      CursorType cursor = CursorType.fromCefValue(cefCursorType);
      deliver("onCursorChange", l -> l.onCursorChange(browser, cursor));
    }
  }

  /** The common browser API over a {@link JNIBrowser}, confined to the runtime's thread. */
  private final class InProcessBrowser implements Browser {
    private final JNIBrowser browser;
    // Read by the event peer on the runtime thread; volatile so a listener set from the runtime
    // thread before a pump is seen by it whatever the JIT does.
    volatile BrowserListener listener;

    InProcessBrowser(JNIBrowser browser) {
      this.browser = browser;
    }

    @Override
    public boolean isReady() {
      checkThread("isReady");
      return browser.isBrowserReady();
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
      browser.close();
    }
  }
}
