package tarnwick.cef.jni;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Objects;
import java.util.Set;

/**
 * The CEF runtime inside this Java VM, through the native library tavrel.
 *
 * <p>The thread that calls {@link #initialize} becomes CEF's UI thread: it must also run or pump the
 * message loop ({@link #runLoop()} or repeated {@link #pumpLoop()}) and call {@link #shutdown()};
 * every render-handler callback arrives on it while it pumps. {@link #quitLoop()} may be called from
 * any thread. Calls out of this order are refused with an
 * {@link IllegalStateException} before they reach the native side.
 *
 * <pre>{@code
 * JNICef.initialize(cefDir);
 * try (JNIBrowser browser = new JNIBrowser("https://example.org", peer)) {
 *   while (running) JNICef.pumpLoop();
 * }
 * JNICef.shutdown();
 * }</pre>
 */
public final class JNICef {
  private static final Object lock = new Object();
  // The UI thread while CEF runs, null otherwise. Written under `lock`, read anywhere.
  private static volatile Thread uiThread;
  // Browsers whose native handle is still held (open, or closed while not ready and waiting for
  // CEF to create them); shutdown() closes what is left. Guarded by `lock`.
  private static final Set<JNIBrowser> openBrowsers = new LinkedHashSet<>();
  // The subset of openBrowsers whose close waits for CEF to create them. Guarded by `lock`.
  private static final Set<JNIBrowser> pendingCloses = new LinkedHashSet<>();

  private JNICef() {}

  /**
   * Loads the native library and starts CEF from {@code cefExtractionDir} (the directory holding the
   * runtime library, its resources, "locales" and the helper executable; CEF writes "debug.log"
   * there). Returns false when CEF refuses to start.
   *
   * @throws IllegalStateException when CEF is already running
   * @throws UnsatisfiedLinkError when the native library cannot be loaded
   */
  public static boolean initialize(Path cefExtractionDir) {
    Objects.requireNonNull(cefExtractionDir, "cefExtractionDir");
    synchronized (lock) {
      if (uiThread != null) {
        throw new IllegalStateException("CEF is already running");
      }
      NativeLibrary.load();
      if (!initializeNative(cefExtractionDir.toAbsolutePath().toString())) {
        return false;
      }
      uiThread = Thread.currentThread();
      return true;
    }
  }

  /**
   * Serves URLs of {@code scheme} on host {@code domain} (empty: every host) with {@code bridge} in
   * every browser (CefRegisterSchemeHandlerFactory); replaces an earlier registration of the pair.
   * Any thread while CEF runs.
   *
   * @throws IllegalStateException when CEF does not run
   */
  public static void registerResourceHandler(String scheme, String domain, ResourceBridge bridge) {
    Objects.requireNonNull(scheme, "scheme");
    Objects.requireNonNull(bridge, "bridge");
    if (scheme.isEmpty()) {
      throw new IllegalArgumentException("scheme must not be empty");
    }
    requireRunning();
    if (!registerResourceHandlerNative(scheme, domain == null ? "" : domain, bridge)) {
      throw new IllegalStateException("CEF refused the resource handler for " + scheme + "://"
          + domain);
    }
  }

  private static native boolean registerResourceHandlerNative(String scheme, String domain,
      ResourceBridge bridge);

  /** Whether CEF runs: initialized and not yet shut down. */
  public static boolean isRunning() {
    return uiThread != null;
  }

  /** Runs CEF's message loop on the UI thread until {@link #quitLoop()} ends it. */
  public static void runLoop() {
    requireUiThread("runLoop");
    runMessageLoop();
    closeCreatedBrowsers();
  }

  /** One pass of CEF's message loop on the UI thread: runs the work that is due and returns. */
  public static void pumpLoop() {
    requireUiThread("pumpLoop");
    doMessageLoopWork();
    closeCreatedBrowsers();
  }

  /** Any thread: asks a running {@link #runLoop()} to return; does not wait for it. */
  public static void quitLoop() {
    requireRunning();
    quitMessageLoop();
  }

  /** Closes every browser still open and shuts CEF down, on the UI thread after the loop ended. */
  public static void shutdown() {
    requireUiThread("shutdown");
    List<JNIBrowser> left;
    synchronized (lock) {
      left = new ArrayList<>(openBrowsers);
    }
    for (JNIBrowser browser : left) {
      browser.closeForShutdown();
    }
    synchronized (lock) {
      shutdownNative();
      uiThread = null;
    }
  }

  /** The directory holding the native library: {@code -Dtavrel.dist} or the jar's directory. */
  public static Path distDirectory() {
    return NativeLibrary.distDirectory();
  }

  static void requireRunning() {
    if (uiThread == null) {
      throw new IllegalStateException("CEF is not running");
    }
  }

  static void browserOpened(JNIBrowser browser) {
    synchronized (lock) {
      openBrowsers.add(browser);
    }
  }

  static void browserClosePending(JNIBrowser browser) {
    synchronized (lock) {
      pendingCloses.add(browser);
    }
  }

  static void browserClosed(JNIBrowser browser) {
    synchronized (lock) {
      openBrowsers.remove(browser);
      pendingCloses.remove(browser);
    }
  }

  // UI thread, after a pass of the loop: closes the browsers closed before CEF had created them
  // that exist by now.
  private static void closeCreatedBrowsers() {
    List<JNIBrowser> pending;
    synchronized (lock) {
      if (pendingCloses.isEmpty()) {
        return;
      }
      pending = new ArrayList<>(pendingCloses);
    }
    for (JNIBrowser browser : pending) {
      browser.closeIfCreated();
    }
  }

  private static void requireUiThread(String operation) {
    Thread thread = uiThread;
    if (thread == null) {
      throw new IllegalStateException("CEF is not running");
    }
    if (thread != Thread.currentThread()) {
      throw new IllegalStateException(
          operation + " must be called on the thread that initialized CEF (" + thread.getName() + ")");
    }
  }

  // The natives of tavrel. They need no object, hence static.
  private static native boolean initializeNative(String cefExtractionDir);

  private static native void runMessageLoop();

  private static native void doMessageLoopWork();

  private static native void quitMessageLoop();

  private static native void shutdownNative();
}
