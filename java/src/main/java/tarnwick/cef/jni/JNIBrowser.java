package tarnwick.cef.jni;

import java.util.Objects;
import tarnwick.cef.RenderHandlerPeer;

/**
 * One off-screen browser inside this Java VM. CEF asks {@code peer} where the view is and what the
 * screen is like, and hands it every frame (see {@link RenderHandlerPeer}); those calls arrive on the
 * thread that pumps the message loop, while it pumps.
 *
 * <p>The browser is created asynchronously: it becomes ready once the message loop has run, and
 * until then navigation and input are ignored. Coordinates are view pixels. After {@link #close()}
 * every other method throws {@link IllegalStateException}, as does every method once CEF has been
 * shut down. Safe to use from any thread.
 *
 * <p>Every frame arrives in a new direct buffer that belongs to the peer. The VM frees direct buffers
 * only after a garbage collection has found them unreachable, so without a limit the frames a peer
 * has dropped can pile up to the size of the heap; start the VM with a bound such as {@code
 * -XX:MaxDirectMemorySize=64m} to have them reclaimed as they go.
 */
public final class JNIBrowser implements AutoCloseable {
  // The native browser client, owned by this object from construction to close(). Read by the
  // natives; never 0.
  private final long nativeBrowserHandle;
  private boolean closed; // guarded by this

  /**
   * Creates a browser showing {@code url} that renders through {@code peer}.
   *
   * @throws IllegalStateException when CEF is not running
   */
  public JNIBrowser(String url, RenderHandlerPeer peer) {
    Objects.requireNonNull(url, "url");
    Objects.requireNonNull(peer, "peer");
    JNICef.requireRunning();
    nativeBrowserHandle = createBrowser(url, peer);
    if (nativeBrowserHandle == 0) {
      throw new IllegalStateException("the native browser could not be created");
    }
    JNICef.browserOpened(this);
  }

  /** Whether CEF has created the browser; before that, navigation and input have no effect. */
  public synchronized boolean isBrowserReady() {
    requireOpen();
    return isReady();
  }

  /** Loads {@code url} into the main frame. */
  public synchronized void navigate(String url) {
    Objects.requireNonNull(url, "url");
    requireOpen();
    loadURL(url);
  }

  /** Reloads the page, bypassing the cache when {@code ignoreCache}. */
  public synchronized void reloadPage(boolean ignoreCache) {
    requireOpen();
    reload(ignoreCache);
  }

  /** The mouse moved to ({@code x}, {@code y}); {@code mouseLeave} when it left the view. */
  public synchronized void mouseMoved(int x, int y, boolean mouseLeave) {
    requireOpen();
    sendMouseMoveEvent(x, y, mouseLeave);
  }

  /** The left button was pressed ({@code mouseUp} false) or released at ({@code x}, {@code y}). */
  public synchronized void mouseClicked(int x, int y, boolean mouseUp, int clickCount) {
    requireOpen();
    sendMouseClickEvent(x, y, mouseUp, clickCount);
  }

  /** The wheel turned by ({@code deltaX}, {@code deltaY}) over ({@code x}, {@code y}). */
  public synchronized void mouseWheelMoved(int x, int y, int deltaX, int deltaY) {
    requireOpen();
    sendMouseWheelEvent(x, y, deltaX, deltaY);
  }

  /** The view's size or screen changed: CEF asks the peer again and repaints. */
  public synchronized void viewResized() {
    requireOpen();
    wasResized();
  }

  /** Whether {@link #close()} has run. */
  public synchronized boolean isClosed() {
    return closed;
  }

  /**
   * Closes the browser and gives back the native side's resources. Later calls of close do nothing;
   * every other method then throws {@link IllegalStateException}.
   */
  @Override
  public void close() {
    synchronized (this) {
      if (closed) {
        return;
      }
      closed = true;
      if (JNICef.isRunning()) {
        closeBrowser();
      }
    }
    JNICef.browserClosed(this);
  }

  private void requireOpen() {
    if (closed) {
      throw new IllegalStateException("browser is closed");
    }
    JNICef.requireRunning();
  }

  // The natives of tavrel; all but createBrowser read nativeBrowserHandle.
  private static native long createBrowser(String url, Object renderHandlerPeer);

  private native void closeBrowser();

  private native boolean isReady();

  private native void loadURL(String url);

  private native void reload(boolean ignoreCache);

  private native void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount);

  private native void sendMouseMoveEvent(int x, int y, boolean mouseLeave);

  private native void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);

  private native void wasResized();
}
