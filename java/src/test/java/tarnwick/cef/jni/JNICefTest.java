package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** The runtime's life in this VM: start, loop, quit from elsewhere, shut down, misuse. */
class JNICefTest {
  private static final RecordingPeer peer = new RecordingPeer(8, 8);

  @Test
  void startsInANonAsciiDirectoryAndShutdownClosesWhatIsLeftOpen() throws Exception {
    TestRuntime runtime = TestRuntime.start();
    Path log = runtime.directory.resolve("debug.log");
    assertTrue(Files.exists(log), "CEF writes its log into " + runtime.directory);
    assertEquals(1, runtime.count("INFO", "CEF initialized"));

    JNIBrowser browser = new JNIBrowser("https://example.org/", peer);
    TestRuntime.pumpUntil("ready", browser::isBrowserReady);
    JNICef.shutdown();

    assertFalse(JNICef.isRunning());
    assertTrue(browser.isClosed());
    assertEquals(1, runtime.count("INFO", "closing Browser"));
    assertEquals(1, runtime.count("INFO", "CEF shutdown..."));
    assertEquals(1, runtime.count("INFO", "CEF shutdown complete..."));
    assertThrows(IllegalStateException.class, browser::isBrowserReady);
  }

  /**
   * A browser closed before CEF has created it: CEF creates it later, and it must then be closed
   * there too, whichever way the loop runs, without ever calling the application's peer.
   */
  @Test
  void aBrowserClosedBeforeItExistsIsClosedOnceCreatedAndNeverCallsItsPeer() throws Exception {
    enum Drive { PUMP, RUN, SHUT_DOWN_AT_ONCE }
    String destroyed = "destroying BrowserClient";
    for (Drive drive : Drive.values()) {
      TestRuntime runtime = TestRuntime.start();
      RecordingPeer closedPeer = new RecordingPeer(8, 8);
      try {
        JNIBrowser browser = new JNIBrowser("https://example.org/", closedPeer);
        browser.close();
        assertTrue(browser.isClosed(), drive.toString());
        assertThrows(IllegalStateException.class, browser::isBrowserReady, drive.toString());
        switch (drive) {
          case PUMP:
            TestRuntime.pumpUntil(
                "the late browser to be closed", () -> logCount(runtime, destroyed) == 1);
            break;
          case RUN:
            // Only the browser's own callbacks can close it while the loop blocks.
            Thread quitter =
                new Thread(
                    () -> {
                      long deadline = System.nanoTime() + TestRuntime.WAIT_MILLIS * 1_000_000;
                      while (logCount(runtime, destroyed) == 0 && System.nanoTime() < deadline) {
                        sleep(5);
                      }
                      JNICef.quitLoop();
                    },
                    "quitter");
            quitter.start();
            JNICef.runLoop();
            quitter.join(TestRuntime.WAIT_MILLIS);
            assertEquals(1, logCount(runtime, destroyed), "closed while the loop ran");
            break;
          case SHUT_DOWN_AT_ONCE:
            break;
        }
      } finally {
        JNICef.shutdown();
      }
      assertEquals(1, runtime.count("INFO", "closing Browser"), drive.toString());
      assertEquals(1, logCount(runtime, destroyed), drive.toString());
      assertEquals(0, closedPeer.viewRectCalls.get(), drive.toString());
      assertEquals(0, closedPeer.frameCount(), drive.toString());
    }
  }

  private static long logCount(TestRuntime runtime, String message) {
    try {
      return runtime.count("VERBOSE1", message);
    } catch (java.io.IOException e) {
      throw new java.io.UncheckedIOException(e);
    }
  }

  private static void sleep(long millis) {
    try {
      Thread.sleep(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  @Test
  void runLoopEndsWhenAnotherThreadQuitsIt() throws Exception {
    TestRuntime runtime = TestRuntime.start();
    try {
      AtomicReference<Throwable> quitFailure = new AtomicReference<>();
      Thread quitter =
          new Thread(
              () -> {
                try {
                  Thread.sleep(200);
                  JNICef.quitLoop();
                } catch (Throwable t) {
                  quitFailure.set(t);
                }
              },
              "quitter");
      quitter.start();
      JNICef.runLoop(); // returns only once the quit has reached this thread
      quitter.join(TestRuntime.WAIT_MILLIS);
      assertFalse(quitter.isAlive());
      assertEquals(null, quitFailure.get());
      assertEquals(1, runtime.count("INFO", "running message loop..."));
      assertEquals(1, runtime.count("INFO", "message loop ended"));
    } finally {
      JNICef.shutdown();
    }
  }

  @Test
  void callsOutOfOrderAreRefusedBeforeReachingTheNativeSide() throws Exception {
    List<Executable> beforeStart =
        List.of(
            JNICef::runLoop,
            JNICef::pumpLoop,
            JNICef::quitLoop,
            JNICef::shutdown,
            () -> new JNIBrowser("https://example.org/", peer));
    for (Executable call : beforeStart) {
      assertThrows(IllegalStateException.class, call);
    }
    assertThrows(NullPointerException.class, () -> JNICef.initialize(null));

    TestRuntime runtime = TestRuntime.start();
    try {
      assertThrows(IllegalStateException.class, () -> JNICef.initialize(runtime.directory));
      AtomicReference<Throwable> elsewhere = new AtomicReference<>();
      Thread other = new Thread(() -> elsewhere.set(catching(JNICef::pumpLoop)));
      other.start();
      other.join(TestRuntime.WAIT_MILLIS);
      assertTrue(elsewhere.get() instanceof IllegalStateException, String.valueOf(elsewhere.get()));
      assertThrows(NullPointerException.class, () -> new JNIBrowser(null, peer));
      assertThrows(NullPointerException.class, () -> new JNIBrowser("about:blank", null));

      // The native itself answers false for a null directory instead of failing.
      Method initializeNative = JNICef.class.getDeclaredMethod("initializeNative", String.class);
      initializeNative.setAccessible(true);
      assertEquals(false, initializeNative.invoke(null, (Object) null));
    } finally {
      JNICef.shutdown();
    }
  }

  /** CEF refuses browsers once shut down: the native answers 0 and keeps nothing it made. */
  @Test
  void aBrowserCefRefusesGivesHandleZeroAndReleasesItsPeer() throws Exception {
    TestRuntime runtime = TestRuntime.start();
    JNICef.shutdown();
    Method createBrowser =
        JNIBrowser.class.getDeclaredMethod("createBrowser", String.class, Object.class);
    createBrowser.setAccessible(true);
    RecordingPeer refused = new RecordingPeer(8, 8);
    java.lang.ref.WeakReference<RecordingPeer> released = new java.lang.ref.WeakReference<>(refused);
    assertEquals(0L, createBrowser.invoke(null, "https://example.org/", refused));
    refused = null;
    for (int i = 0; i < 50 && released.get() != null; i++) {
      System.gc();
      sleep(20);
    }
    assertEquals(null, released.get(), "the native side holds no reference to the peer");
    assertEquals(1, runtime.count("WARNING", "CreateBrowser failed; no browser was created"));
  }

  private static Throwable catching(Executable call) {
    try {
      call.execute();
      return null;
    } catch (Throwable t) {
      return t;
    }
  }
}
