package tarnwick.cef;

import java.nio.file.Path;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.LockSupport;
import tarnwick.cef.jni.JNIBrowser;
import tarnwick.cef.jni.JNICef;

/**
 * CEF inside this JVM through the JNI library. CEF runs once per process, so one such runtime exists
 * at a time. The creating thread becomes CEF's UI thread, the runtime's thread: it pumps, and every
 * peer and listener call comes on it. Browser calls from other threads are handed to it ({@link
 * #invokeLater}) in call order; a browser created from another thread is made there too, and
 * calls made on it before wait for that. {@link #pump()} and {@link #close()} belong to the
 * runtime's thread; with {@link CefRuntime.Pumping#OWN_THREAD} that is a thread of the runtime's own,
 * which pumps by itself (other threads' pump() then only waits a moment, their close() hands over
 * and waits).
 *
 * <p>Its browsers are {@link InProcessBrowser}s; the native side calls each through an {@link
 * InProcessEventPeer}.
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
    InProcessEventPeer eventPeer = peer instanceof DirtyRectanglesPeer
        ? new InProcessEventPeer.Dirty((DirtyRectanglesPeer) peer)
        : new InProcessEventPeer(peer);
    String initialUrl = url == null ? "" : url;
    InProcessBrowser browser = new InProcessBrowser(this, listener, initialUrl);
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
  InProcessBrowser createPopupBrowser(
      RenderHandlerPeer peer, List<BrowserListener> popupListeners) {
    InProcessEventPeer eventPeer = peer instanceof DirtyRectanglesPeer
        ? new InProcessEventPeer.Dirty((DirtyRectanglesPeer) peer)
        : new InProcessEventPeer(peer);
    InProcessBrowser browser = new InProcessBrowser(this, null, "");
    for (BrowserListener listener : popupListeners) {
      browser.listeners.add(listener);
    }
    eventPeer.browser = browser;
    browser.created(JNIBrowser.createPopup(eventPeer));
    browsers.add(browser);
    return browser;
  }

  boolean onRuntimeThread() {
    return Thread.currentThread() == owner;
  }

  // A browser that is gone (closed before it was made, or its page closed it).
  void forget(InProcessBrowser browser) {
    browsers.remove(browser);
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
  private final CookieManager cookies = new InProcessCookies(this);

  @Override
  public CookieManager cookies() {
    return cookies;
  }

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
}
