package tarnwick.cef;

import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.ConcurrentLinkedQueue;
import tarnwick.cef.jni.JNIBrowser;
import tarnwick.cef.jni.JNICef;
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
    InProcessBrowser browser =
        new InProcessBrowser(
            new JNIBrowser(url == null ? "" : url, new ReusingPeer(Objects.requireNonNull(peer))));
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

  /** The application's peer, marked for reused frame buffers. */
  private static final class ReusingPeer implements RenderHandlerPeer, ReusedFrameBuffers {
    private final RenderHandlerPeer peer;

    ReusingPeer(RenderHandlerPeer peer) {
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
  }

  /** The common browser API over a {@link JNIBrowser}, confined to the runtime's thread. */
  private final class InProcessBrowser implements Browser {
    private final JNIBrowser browser;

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
    public void close() {
      checkThread("close");
      browser.close();
    }
  }
}
