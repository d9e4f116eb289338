package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.Rectangle;
import tarnwick.cef.ScreenInfo;

/** Browsers end to end: natives, render handler and the runtime's synthetic engine. */
class JNIBrowserTest {
  private static TestRuntime runtime;

  @BeforeAll
  static void startCef() throws Exception {
    runtime = TestRuntime.start();
  }

  @AfterAll
  static void stopCef() {
    JNICef.shutdown();
  }

  /** The synthetic engine's background for {@code url}: FNV-1a of its UTF-8 bytes. */
  private static int background(String url) {
    int hash = 0x811C9DC5;
    for (byte b : url.getBytes(StandardCharsets.UTF_8)) {
      hash ^= b & 0xFF;
      hash *= 0x01000193;
    }
    return 0xFF000000 | (hash & 0x007F7F7F);
  }

  private static JNIBrowser readyBrowser(String url, RecordingPeer peer) {
    JNIBrowser browser = new JNIBrowser(url, peer);
    TestRuntime.pumpUntil("first frame", () -> browser.isBrowserReady() && peer.frameCount() > 0);
    return browser;
  }

  /** Runs {@code action} and pumps until the frame it causes has arrived. */
  private static RecordingPeer.Frame nextFrame(RecordingPeer peer, Runnable action) {
    int before = peer.frameCount();
    action.run();
    TestRuntime.pumpUntil("a new frame", () -> peer.frameCount() > before);
    return peer.lastFrame();
  }

  @Test
  void becomesReadyByPumpingAndPaintsTheExpectedPixels() {
    String url = "https://example.org/";
    RecordingPeer peer = new RecordingPeer(2, 3);
    try (JNIBrowser browser = new JNIBrowser(url, peer)) {
      assertFalse(browser.isBrowserReady());
      browser.mouseClicked(1, 1, false, 1); // not created yet: ignored
      TestRuntime.pumpUntil("first frame", () -> browser.isBrowserReady() && peer.frameCount() > 0);

      RecordingPeer.Frame frame = peer.lastFrame();
      assertEquals(2, frame.width());
      assertEquals(3, frame.height());
      assertEquals(24, frame.capacity());
      assertTrue(frame.direct());
      // Row 0 carries the press count and the held buttons (both 0), the rest is background.
      int bg = background(url);
      int[] words = {0xFF000000, 0xFF000000, bg, bg, bg, bg};
      byte[] expected = new byte[24];
      for (int i = 0; i < words.length; i++) {
        for (int b = 0; b < 4; b++) {
          expected[i * 4 + b] = (byte) (words[i] >>> (8 * b));
        }
      }
      assertArrayEquals(expected, frame.pixels());
    }
  }

  @Test
  void inputNavigationAndReloadReachThePage() {
    RecordingPeer peer = new RecordingPeer(40, 8);
    peer.rootScreenRect = new Rectangle(70, 80, 1000, 900);
    peer.answerScreenPoint = true;
    try (JNIBrowser browser = readyBrowser("https://example.org/", peer)) {
      assertEquals(70, peer.lastFrame().slot(14));
      assertEquals(80, peer.lastFrame().slot(15));

      record Step(String name, Consumer<JNIBrowser> action, Map<Integer, Integer> slots) {}
      List<Step> steps =
          List.of(
              new Step("move", b -> b.mouseMoved(5, 6, false), Map.of(2, 5, 3, 6, 16, 1)),
              new Step("wheel", b -> b.mouseWheelMoved(5, 6, 3, -120), Map.of(4, 3, 5, -120)),
              new Step(
                  "press",
                  b -> b.mouseClicked(7, 2, false, 1),
                  Map.of(0, 1, 1, 1, 12, 1007, 13, 2002, 17, 1)),
              new Step("release", b -> b.mouseClicked(7, 2, true, 1), Map.of(0, 1, 1, 0)),
              new Step("leave", b -> b.mouseMoved(0, 0, true), Map.of(16, 0)),
              new Step("reload", b -> b.reloadPage(false), Map.of(6, 1, 7, 0)),
              new Step("reload ignoring cache", b -> b.reloadPage(true), Map.of(6, 1, 7, 1)),
              new Step("bad url", b -> b.navigate("no scheme"), Map.of(11, -300)),
              new Step("good url", b -> b.navigate("https://example.org/2"), Map.of(11, 200)));
      for (Step step : steps) {
        RecordingPeer.Frame frame = nextFrame(peer, () -> step.action().accept(browser));
        step.slots()
            .forEach(
                (slot, value) ->
                    assertEquals(value, frame.slot(slot), step.name() + ", slot " + slot));
      }
      assertEquals(background("https://example.org/2"), peer.lastFrame().pixel(39, 7));
    }
  }

  @Test
  void viewGeometryDecidesTheFrameSize() throws Exception {
    RecordingPeer peer = new RecordingPeer(2, 3);
    try (JNIBrowser browser = readyBrowser("https://example.org/", peer)) {
      record Case(Rectangle view, float scale, int width, int height, boolean zeroSized) {}
      List<Case> cases =
          List.of(
              new Case(new Rectangle(0, 0, 0, 0), 1f, 1, 1, true),
              new Case(new Rectangle(0, 0, 800, 0), 1f, 801, 1, true),
              new Case(new Rectangle(0, 0, 2, 3), 2f, 4, 6, false));
      String warning = "zero-sized view rect, enlarging to avoid crash of renderer";
      for (Case c : cases) {
        peer.viewRect = c.view();
        Rectangle screen = new Rectangle(0, 0, 1920, 1080);
        peer.screenInfo = new ScreenInfo(c.scale(), 32, 8, false, screen, screen);
        long warningsBefore = runtime.count("WARNING", warning);
        int callsBefore = peer.viewRectCalls.get();
        RecordingPeer.Frame frame = nextFrame(peer, browser::viewResized);
        assertEquals(c.width(), frame.width(), c.toString());
        assertEquals(c.height(), frame.height(), c.toString());
        assertEquals(c.width() * c.height() * 4, frame.capacity(), c.toString());
        long calls = peer.viewRectCalls.get() - callsBefore;
        assertTrue(calls > 0);
        assertEquals(
            c.zeroSized() ? calls : 0, runtime.count("WARNING", warning) - warningsBefore, c.toString());
      }
    }
  }

  @Test
  void closeLogsOnceAndEveryLaterCallIsRefused() throws Exception {
    RecordingPeer peer = new RecordingPeer(4, 4);
    JNIBrowser browser = readyBrowser("https://example.org/", peer);
    long closingBefore = runtime.count("INFO", "closing Browser");
    browser.close();
    browser.close();
    assertTrue(browser.isClosed());
    assertEquals(1, runtime.count("INFO", "closing Browser") - closingBefore);

    List<Executable> calls =
        List.of(
            browser::isBrowserReady,
            () -> browser.navigate("https://example.org/"),
            () -> browser.reloadPage(false),
            () -> browser.mouseMoved(1, 1, false),
            () -> browser.mouseClicked(1, 1, false, 1),
            () -> browser.mouseWheelMoved(1, 1, 0, 1),
            () -> browser.keyEvent(KeyEvent.typed('a', 0)),
            () -> browser.focusChanged(true),
            browser::viewResized);
    for (Executable call : calls) {
      assertThrows(IllegalStateException.class, call);
    }
    int frames = peer.frameCount();
    for (int i = 0; i < 20; i++) {
      JNICef.pumpLoop();
    }
    assertEquals(frames, peer.frameCount(), "a closed browser paints no more");
  }

  private static Object callNative(JNIBrowser browser, String name, Object... args)
      throws Exception {
    for (Method method : JNIBrowser.class.getDeclaredMethods()) {
      if (method.getName().equals(name) && method.getParameterCount() == args.length) {
        method.setAccessible(true);
        return method.invoke(browser, args);
      }
    }
    throw new NoSuchMethodException(name);
  }

  /**
   * The natives are reachable by any caller: a handle that was closed, never issued or 0 makes each
   * of them do nothing and log a WARNING, and closing twice is harmless.
   */
  @Test
  void nativesWithAHandleThatIsNotLiveDoNothingAndWarn() throws Exception {
    RecordingPeer peer = new RecordingPeer(4, 4);
    JNIBrowser closed = readyBrowser("https://example.org/", peer);
    closed.close();
    JNIBrowser open = readyBrowser("https://example.org/open", new RecordingPeer(4, 4));
    Field handleField = JNIBrowser.class.getDeclaredField("nativeBrowserHandle");
    handleField.setAccessible(true);
    long liveHandle = handleField.getLong(open);
    record Call(String name, Object... args) {}
    List<Call> calls =
        List.of(
            new Call("isReady"),
            new Call("loadURL", "https://example.org/2"),
            new Call("reload", true),
            new Call("sendMouseClickEvent", 1, 1, false, 1),
            new Call("sendMouseMoveEvent", 1, 1, false),
            new Call("sendMouseWheelEvent", 1, 1, 0, 1),
            new Call("wasResized"),
            new Call("closeBrowser"));
    String warning = "no live browser with handle %d, call ignored";
    try {
      for (long forged : new long[] {handleField.getLong(closed), 0, liveHandle + 1000}) {
        handleField.setLong(open, forged);
        long before = runtime.count("WARNING", String.format(warning, forged));
        for (Call call : calls) {
          Object result = callNative(open, call.name(), call.args());
          if (call.name().equals("isReady")) {
            assertEquals(false, result, "handle " + forged);
          }
        }
        assertEquals(
            calls.size(),
            runtime.count("WARNING", String.format(warning, forged)) - before,
            "handle " + forged);
      }
    } finally {
      handleField.setLong(open, liveHandle);
    }
    assertTrue(open.isBrowserReady(), "the live browser is untouched");
    open.close();
  }

  /** A peer that takes reused buffers and keeps each one past onPaint. */
  private static final class ReusingPeer extends RecordingPeer implements ReusedFrameBuffers {
    final List<ByteBuffer> kept = new ArrayList<>();

    ReusingPeer(int width, int height) {
      super(width, height);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      super.onPaint(buffer, width, height);
      kept.add(buffer);
    }
  }

  @Test
  void aPeerMarkedForReusedBuffersGetsEveryFrameWholeInAReusedBuffer() {
    ReusingPeer peer = new ReusingPeer(40, 8);
    try (JNIBrowser browser = readyBrowser("https://example.org/", peer)) {
      for (int x = 1; x <= 3; x++) {
        int moved = x;
        RecordingPeer.Frame frame = nextFrame(peer, () -> browser.mouseMoved(moved, 2, false));
        assertEquals(moved, frame.slot(2), "each frame whole, in order");
      }
      // The buffer of the first frame was written again with each later one.
      byte[] reused = new byte[40 * 8 * 4];
      peer.kept.get(0).duplicate().clear().get(reused);
      assertArrayEquals(peer.lastFrame().pixels(), reused);
      assertFalse(Arrays.equals(peer.frame(0).pixels(), reused));
    }
  }
}
