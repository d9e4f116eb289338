package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.awaitFrame;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import java.util.function.Predicate;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.TestPeer.Frame;
import tarnwick.cef.testing.Waits;

/**
 * The common API over both modes with the synthetic engine (an extraction directory without a
 * "chromium" entry): the same application code gives the same frames in-process and out-of-process.
 */
class CefRuntimesTest {
  // Slots of the synthetic engine's data row (frame row 0).
  static final int PRESSES = 0, BUTTONS = 1, MOUSE_X = 2, MOUSE_Y = 3, SCROLL_Y = 5, RELOADS = 6,
                   RELOADS_IGNORING_CACHE = 7, VIEW_WIDTH = 8, VIEW_HEIGHT = 9, SCALE_PERCENT = 10,
                   LOAD_RESULT = 11, SCREEN_POINT_X = 12, SCREEN_POINT_Y = 13, ROOT_X = 14,
                   ROOT_Y = 15, MOUSE_INSIDE = 16, LAST_CLICK_COUNT = 17, KEY_EVENTS = 19,
                   LAST_KEY_TYPE = 20, LAST_KEY_MODIFIERS = 21, LAST_KEY_WINDOWS_CODE = 22,
                   LAST_KEY_NATIVE_CODE = 23, LAST_KEY_IS_SYSTEM = 24, LAST_KEY_CHARACTER = 25,
                   LAST_KEY_UNMODIFIED_CHARACTER = 26, FOCUSED = 27, TEXT_LENGTH = 28,
                   TEXT_HASH = 29, SUBMITS = 30;

  /** The synthetic text field's hash: FNV-1a of the text's UTF-16LE bytes, as the slot holds it. */
  static int textHash(String text) {
    int hash = 0x811C9DC5;
    for (char c : text.toCharArray()) {
      for (int b : new int[] {c & 0xFF, c >>> 8}) {
        hash ^= b;
        hash *= 0x01000193;
      }
    }
    return (hash << 8) >> 8;
  }

  @TempDir Path extractionDir;

  private CefRuntime start(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    CefRuntime runtime = CefRuntimes.create(mode, extractionDir);
    assertEquals(mode, runtime.mode());
    return runtime;
  }

  private static Browser readyBrowser(CefRuntime runtime, String url, TestPeer peer) {
    Browser browser = runtime.createBrowser(url, peer);
    pumpUntil(runtime, "browser ready", browser::isReady);
    return browser;
  }

  record Step(String name, Consumer<Browser> action, Predicate<Frame> expected) {}

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void framesFollowEveryCommand(CefRuntime.Mode mode) throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    try (CefRuntime runtime = start(mode)) {
      Browser browser = readyBrowser(runtime, "about:blank", peer);
      Frame first = awaitFrame(runtime, peer, "first frame", f -> true);
      assertEquals(40, first.width());
      assertEquals(30, first.height());
      assertEquals(TestPeer.syntheticBackground("about:blank"), first.pixel(20, 20));
      assertEquals(200, first.slot(LOAD_RESULT));

      List<Step> steps = List.of(
          new Step("move", b -> b.sendMouseMoveEvent(5, 6, false),
              f -> f.slot(MOUSE_X) == 5 && f.slot(MOUSE_Y) == 6 && f.slot(MOUSE_INSIDE) == 1),
          new Step("press", b -> b.sendMouseClickEvent(7, 8, false, 1),
              f -> f.slot(PRESSES) == 1 && f.slot(BUTTONS) == 1),
          new Step("release", b -> b.sendMouseClickEvent(7, 8, true, 2),
              f -> f.slot(BUTTONS) == 0 && f.slot(LAST_CLICK_COUNT) == 2),
          new Step("wheel", b -> b.sendMouseWheelEvent(1, 1, 0, -120),
              f -> f.slot(SCROLL_Y) == -120),
          new Step("reload", b -> b.reload(false), f -> f.slot(RELOADS) == 1),
          new Step("reload ignoring cache", b -> b.reload(true),
              f -> f.slot(RELOADS_IGNORING_CACHE) == 1),
          new Step("leave", b -> b.sendMouseMoveEvent(5, 6, true), f -> f.slot(MOUSE_INSIDE) == 0),
          new Step("navigate", b -> b.loadURL("data:text/plain,next|page"),
              f -> f.pixel(20, 20) == TestPeer.syntheticBackground("data:text/plain,next|page")),
          new Step("navigate to an invalid URL", b -> b.loadURL("no scheme"),
              f -> f.slot(LOAD_RESULT) == -300),
          new Step("resize", b -> {
            peer.viewRect = new Rectangle(0, 0, 64, 48);
            b.wasResized();
          }, f -> f.width() == 64 && f.height() == 48 && f.slot(VIEW_WIDTH) == 64));
      for (Step step : steps) {
        step.action().accept(browser);
        awaitFrame(runtime, peer, step.name(), step.expected());
      }
      browser.close();
      browser.close(); // a second close does nothing
      assertThrows(IllegalStateException.class, browser::isReady);
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void typingReachesTheFocusedPage(CefRuntime.Mode mode) throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    try (CefRuntime runtime = start(mode)) {
      Browser browser = readyBrowser(runtime, "about:blank", peer);
      browser.sendKeyEvent(KeyEvent.typed('x', 0)); // no focus yet: counted, not typed
      awaitFrame(runtime, peer, "the unfocused key", f -> f.slot(KEY_EVENTS) == 1);

      browser.setFocus(true);
      for (KeyEvent event : KeyEvent.typing("hello world\b\b\n")) {
        browser.sendKeyEvent(event);
      }
      Frame typed = awaitFrame(runtime, peer, "every key of the typing",
          f -> f.slot(KEY_EVENTS) == 1 + 14 * 3);
      assertEquals(1, typed.slot(FOCUSED));
      assertEquals(9, typed.slot(TEXT_LENGTH));
      assertEquals(textHash("hello wor"), typed.slot(TEXT_HASH));
      assertEquals(1, typed.slot(SUBMITS));

      // Every field arrives; the modifiers travel as unsigned bits (the top bit set here).
      browser.sendKeyEvent(new KeyEvent(KeyEvent.Type.KEY_DOWN,
          0x80000000 | KeyEvent.SHIFT_DOWN | KeyEvent.IS_REPEAT, 0xDE, -7, true, '\u00C4',
          '\uFFFF'));
      browser.setFocus(false);
      Frame last = awaitFrame(runtime, peer, "the last key, unfocused", f -> f.slot(FOCUSED) == 0);
      assertEquals(1, last.slot(LAST_KEY_TYPE));
      assertEquals(KeyEvent.SHIFT_DOWN | KeyEvent.IS_REPEAT, last.slot(LAST_KEY_MODIFIERS));
      assertEquals(0xDE, last.slot(LAST_KEY_WINDOWS_CODE));
      assertEquals(-7, last.slot(LAST_KEY_NATIVE_CODE));
      assertEquals(1, last.slot(LAST_KEY_IS_SYSTEM));
      assertEquals(0xC4, last.slot(LAST_KEY_CHARACTER));
      assertEquals(0xFFFF, last.slot(LAST_KEY_UNMODIFIED_CHARACTER));

      browser.close();
      assertThrows(IllegalStateException.class, () -> browser.setFocus(true));
      assertThrows(IllegalStateException.class,
          () -> browser.sendKeyEvent(KeyEvent.typed('x', 0)));
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void geometryComesFromThePeer(CefRuntime.Mode mode) throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    peer.screenInfo = new ScreenInfo(2.0f, 32, 8, false, new Rectangle(0, 0, 1920, 1080),
        new Rectangle(0, 0, 1920, 1040));
    peer.rootScreenRect = new Rectangle(11, 22, 400, 300);
    peer.screenPoint = (x, y) -> new Point(x + 1000, y + 2000);
    try (CefRuntime runtime = start(mode)) {
      Browser browser = readyBrowser(runtime, "about:blank", peer);
      browser.sendMouseClickEvent(3, 4, false, 1);
      Frame frame = awaitFrame(runtime, peer, "press at scale 2", f -> f.slot(PRESSES) == 1);
      assertEquals(80, frame.width());
      assertEquals(60, frame.height());
      assertEquals(200, frame.slot(SCALE_PERCENT));
      assertEquals(11, frame.slot(ROOT_X));
      assertEquals(22, frame.slot(ROOT_Y));
      assertEquals(1003, frame.slot(SCREEN_POINT_X));
      assertEquals(2004, frame.slot(SCREEN_POINT_Y));
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aFailingPeerTakesTheFallbackAndTheNextCallbackWorks(CefRuntime.Mode mode) throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    peer.viewRectFailure = new IllegalStateException("no view yet");
    peer.onFrame = f -> {
      if (f.number() == 1) {
        throw new IllegalStateException("first frame refused");
      }
    };
    try (CefRuntime runtime = start(mode)) {
      Browser browser = readyBrowser(runtime, "about:blank", peer);
      awaitFrame(runtime, peer, "fallback view 1x1", f -> f.width() == 1 && f.height() == 1);
      peer.viewRectFailure = null;
      browser.wasResized();
      awaitFrame(runtime, peer, "the peer's view again", f -> f.width() == 40 && f.number() > 1);
    }
    assertTrue(Waits.logContains(extractionDir, "no view yet")
            || Waits.logContains(extractionDir, "view rect"),
        "the failure of getViewRect is in debug.log");
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aClosedRuntimeRefusesWork(CefRuntime.Mode mode) throws Exception {
    CefRuntime runtime = start(mode);
    Browser browser = readyBrowser(runtime, "about:blank", new TestPeer(8, 8));
    runtime.close();
    runtime.close();
    assertThrows(IllegalStateException.class, browser::isReady);
    assertThrows(IllegalStateException.class,
        () -> runtime.createBrowser("about:blank", new TestPeer(8, 8)));
    assertTrue(Waits.logContains(extractionDir, "CEF shutdown complete..."));
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void invokeLaterRunsOnTheDrivingThreadWhilePumping(CefRuntime.Mode mode) throws Exception {
    try (CefRuntime runtime = start(mode)) {
      Thread driver = Thread.currentThread();
      Thread[] ranOn = new Thread[1];
      Thread other = new Thread(() -> runtime.invokeLater(() -> ranOn[0] = Thread.currentThread()));
      other.start();
      other.join(Waits.WAIT.toMillis());
      pumpUntil(runtime, "the task", () -> ranOn[0] != null);
      assertEquals(driver, ranOn[0]);
    }
  }

  /**
   * In-process the runtime's peers take reused buffers (its contract: valid until onPaint returns):
   * a buffer kept past onPaint stays readable and shows a later frame.
   */
  @Test
  void inProcessFramesComeInReusedBuffers() throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    List<ByteBuffer> kept = new ArrayList<>();
    List<byte[]> copies = new ArrayList<>();
    RenderHandlerPeer keeping = new RenderHandlerPeer() {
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
        kept.add(buffer);
        peer.onPaint(buffer, width, height);
        copies.add(peer.latest().bgra());
      }
    };
    try (CefRuntime runtime = start(CefRuntime.Mode.IN_PROCESS)) {
      Browser browser = runtime.createBrowser("about:blank", keeping);
      pumpUntil(runtime, "browser ready", browser::isReady);
      for (int x = 1; x <= 4; x++) {
        int moved = x;
        browser.sendMouseMoveEvent(moved, 2, false);
        awaitFrame(runtime, peer, "move to " + moved, f -> f.slot(MOUSE_X) == moved);
      }
      int last = copies.size() - 1;
      byte[] reused = new byte[copies.get(last).length];
      kept.get(last - 3).duplicate().clear().get(reused);
      assertArrayEquals(copies.get(last), reused);
      assertFalse(Arrays.equals(copies.get(last - 3), reused));
    }
  }
}
