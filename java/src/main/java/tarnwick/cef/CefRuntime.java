package tarnwick.cef;

import java.time.Duration;
import java.util.concurrent.locks.LockSupport;
import java.util.function.BooleanSupplier;

/**
 * A running CEF runtime with its browsers, in-process or out-of-process ({@link CefRuntimes}). An
 * application written against this interface switches mode by the one line that creates the runtime.
 *
 * <p>Threads. One thread pumps the runtime: the thread that creates it, calling {@link #pump()}
 * (or {@link #pumpUntil}) regularly, or, with {@link Pumping#OWN_THREAD}, a thread of the
 * runtime's own that pumps by itself (a Swing application then needs no loop). In both modes every
 * peer and listener call comes on that thread, one at a time, and only while it pumps. The API may
 * be called from any thread: in-process, calls from other threads are handed to the pumping thread
 * in call order (as {@link #invokeLater} does); out-of-process they are requests to the program,
 * which any thread may send. A call on the pumping thread that waits for the program keeps
 * delivering the program's callbacks meanwhile, so two questions waiting for each other cannot
 * deadlock.
 *
 * <p>Frames. The buffer given to {@code onPaint} is valid only until {@code onPaint} returns: copy
 * what you keep. In-process it is one of a few direct buffers that later frames overwrite (a buffer
 * kept longer shows other pixels but stays valid memory); out-of-process a read-only view of the
 * shared buffer file, which the next frame overwrites.
 */
public interface CefRuntime extends AutoCloseable {
  /** How the runtime is hosted. */
  enum Mode {
    /** CEF runs inside this JVM through the JNI library. */
    IN_PROCESS("in-process"),
    /** CEF runs in the child program tavrel-standalone, frames come through a shared file. */
    OUT_OF_PROCESS("out-of-process");

    private final String label;

    Mode(String label) {
      this.label = label;
    }

    @Override
    public String toString() {
      return label;
    }
  }

  Mode mode();

  /** Who pumps the runtime. */
  enum Pumping {
    /** The thread that creates the runtime pumps it ({@link #pump()}); the original style. */
    BY_CALLER,
    /**
     * A thread of the runtime's own pumps it until it is closed; {@link #pump()} on other threads
     * only waits a moment, so {@link #pumpUntil} still works as a bounded wait there.
     */
    OWN_THREAD
  }

  /**
   * Creates a browser showing {@code url} (null counts as empty) that asks {@code peer} for its
   * geometry and hands it its frames. Returns at once; the browser is ready after some pumping.
   */
  Browser createBrowser(String url, RenderHandlerPeer peer);

  /**
   * Creates a browser as {@link #createBrowser(String, RenderHandlerPeer)} does, whose page events
   * go to {@code listener} (null for none) from the first load on.
   */
  default Browser createBrowser(String url, RenderHandlerPeer peer, BrowserListener listener) {
    // Right where events come only while the pumping thread pumps: none can come in between.
    Browser browser = createBrowser(url, peer);
    browser.setListener(listener);
    return browser;
  }

  /**
   * Does the runtime's due work on the calling thread and runs the tasks of {@link #invokeLater}.
   * Returns quickly (at most about a millisecond of waiting).
   */
  void pump();

  /**
   * Pumps until {@code done} answers true or {@code timeout} has passed; returns whether it did.
   * {@code done} is tested on the calling thread between passes.
   */
  default boolean pumpUntil(BooleanSupplier done, Duration timeout) {
    final long deadline = System.nanoTime() + timeout.toNanos();
    while (true) {
      if (done.getAsBoolean()) {
        return true;
      }
      if (System.nanoTime() - deadline >= 0) {
        return false;
      }
      pump();
      // A short pause between passes keeps a polling caller from spinning a core.
      LockSupport.parkNanos(200_000);
    }
  }

  /** Queues {@code task} to run on the pumping thread during a later {@link #pump()}. Any thread. */
  void invokeLater(Runnable task);

  /**
   * Serves the requests for URLs of {@code scheme} on host {@code domain} (empty: every host of the
   * scheme) with {@code handler}, in every browser, before or after they exist; a later
   * registration of the same pair replaces it. For an application's own pages a standard scheme
   * with a domain of its own (for example {@code https://app.localhost/}) keeps storage, fetch and
   * modules working. Bodies are read in pieces as the page takes them.
   *
   * @throws UnsupportedOperationException in a runtime that cannot serve resources
   */
  default void registerResourceHandler(String scheme, String domain, ResourceHandler handler) {
    throw new UnsupportedOperationException("this runtime serves no resources of its own");
  }

  /** The runtime's cookies, as CEF's global cookie manager (see {@link CookieManager}). */
  default CookieManager cookies() {
    throw new UnsupportedOperationException("this runtime gives no access to cookies");
  }

  /**
   * Closes the browsers still open and stops the runtime; closing twice does nothing. Never throws,
   * except that in-process it must run on the driving thread ({@link IllegalStateException}).
   */
  @Override
  void close();
}
