package tarnwick.cef.controls;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.util.Base64;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.ExecutionException;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.Rectangle;
import tarnwick.cef.DevToolsException;
import tarnwick.cef.Registration;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.RealRuntime;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.TestPeer.Frame;
import tarnwick.cef.testing.Waits;

/**
 * Controls of a whole browser on real pages through headless Chromium, the same checks in each
 * mode (the subclasses). One runtime per class; a fresh browser per test.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealControlChecks {
  static final int WIDTH = 640, HEIGHT = 480;

  private RealRuntime real;
  private PageServer server;
  CefRuntime runtime;
  Browser browser;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    real = new RealRuntime(mode(), "controls");
    server = real.server();
    runtime = real.runtime();
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (real != null) {
      real.close();
    }
  }

  @AfterEach
  void closeBrowser() {
    if (browser != null) {
      browser.close();
      browser = null;
    }
  }

  TestPeer open(String url) {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    browser = runtime.createBrowser(url, peer);
    pumpUntil(runtime, "browser ready", browser::isReady);
    return peer;
  }

  String await(CompletableFuture<String> future) throws Exception {
    pumpUntil(runtime, "the DevTools answer", future::isDone);
    return future.get();
  }

  @Test
  void devToolsMethodsAnswerWholeAndEventsReachTheListener() throws Exception {
    open(server.url("/"));
    String six = await(browser.executeDevToolsMethod(
        "Runtime.evaluate", "{\"expression\":\"6*7\",\"returnByValue\":true}"));
    assertTrue(six.contains("\"value\":42"), six);

    // A result of several megabytes arrives whole: a string of 3 MB, and a screenshot.
    String big = await(browser.executeDevToolsMethod("Runtime.evaluate",
        "{\"expression\":\"'x'.repeat(3000000) + 'end'\",\"returnByValue\":true}"));
    Matcher value = Pattern.compile("\"value\":\"(x+)end\"").matcher(big);
    assertTrue(value.find(), big.substring(0, Math.min(200, big.length())));
    assertEquals(3_000_000, value.group(1).length());
    String shot = await(browser.executeDevToolsMethod(
        "Page.captureScreenshot", "{\"format\":\"png\"}"));
    Matcher data = Pattern.compile("\"data\":\"([^\"]+)\"").matcher(shot);
    assertTrue(data.find());
    BufferedImage image =
        ImageIO.read(new ByteArrayInputStream(Base64.getDecoder().decode(data.group(1))));
    assertEquals(WIDTH, image.getWidth());
    assertEquals(HEIGHT, image.getHeight());

    CompletableFuture<String> unknown = browser.executeDevToolsMethod("Nope.never", "{}");
    pumpUntil(runtime, "the error", unknown::isDone);
    ExecutionException e = assertThrows(ExecutionException.class, unknown::get);
    DevToolsException error = assertInstanceOf(DevToolsException.class, e.getCause());
    assertTrue(error.getMessage().contains("'Nope.never' wasn't found"), error.getMessage());

    List<String> navigated = new CopyOnWriteArrayList<>();
    Registration registration = browser.addDevToolsEventListener((b, method, params) -> {
      if (method.equals("Page.frameNavigated")) {
        navigated.add(params);
      }
    });
    await(browser.executeDevToolsMethod("Page.enable", null));
    browser.loadURL(server.url("/form"));
    pumpUntil(runtime, "Page.frameNavigated", () -> navigated.stream()
        .anyMatch(p -> p.contains(server.url("/form"))));
    registration.close();
  }

  @Test
  void zoomReflowsTheLayoutAndDrawsLarger() throws Exception {
    TestPeer peer = open(server.url("/"));
    Waits.awaitFrame(runtime, peer, "the button",
        f -> PageServer.near(f.pixel(100, 50), PageServer.BUTTON, 24));
    assertEquals("640", innerWidth());
    browser.setZoomLevel(1);
    assertEquals(1.0, browser.getZoomLevel());
    pumpUntil(runtime, "the zoomed layout", () -> "533".equals(uncheckedInnerWidth()));
    // The 160 x 60 button at (20, 20) now covers (24, 24) to (216, 96).
    Frame zoomed = Waits.awaitFrame(runtime, peer, "the larger button",
        f -> PageServer.near(f.pixel(205, 90), PageServer.BUTTON, 24));
    assertEquals(WIDTH, zoomed.width());
    assertThrows(IllegalArgumentException.class, () -> browser.setZoomLevel(Double.NaN));
    assertThrows(IllegalArgumentException.class, () -> browser.setZoomLevel(20));
    assertEquals(1.0, browser.getZoomLevel(), "a refused level changes nothing");
    browser.setZoomLevel(0);
    Waits.awaitFrame(runtime, peer, "the button at 100%",
        f -> PageServer.near(f.pixel(205, 90), PageServer.PAGE, 24));
  }

  private String innerWidth() throws Exception {
    String answer = await(browser.executeDevToolsMethod("Runtime.evaluate",
        "{\"expression\":\"innerWidth\",\"returnByValue\":true}"));
    Matcher m = Pattern.compile("\"value\":(\\d+)").matcher(answer);
    assertTrue(m.find(), answer);
    return m.group(1);
  }

  private String uncheckedInnerWidth() {
    try {
      return innerWidth();
    } catch (Exception e) {
      return e.toString();
    }
  }

  @Test
  void findCountsMarksAndMovesThroughTheMatches() {
    List<int[]> results = new CopyOnWriteArrayList<>();
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    browser = runtime.createBrowser("data:text/html,<p>apple banana apple</p>"
        + "<p style='margin-top:2000px'>Apple pie</p>", peer, new BrowserListener() {
          @Override
          public void onFindResult(Browser b, int identifier, int count, Rectangle rect,
              int ordinal, boolean finalUpdate) {
            if (finalUpdate) {
              results.add(new int[] {count, ordinal, rect.y()});
            }
          }
        });
    pumpUntil(runtime, "browser ready", browser::isReady);
    Waits.awaitFrame(runtime, peer, "the page", f -> true);
    int[][] expected = {{3, 1}, {3, 2}, {3, 3}, {3, 1}, {3, 3}, {2, 1}};
    browser.find("apple", true, false, false);
    awaitResults(results, 1);
    browser.find("apple", true, false, true);
    awaitResults(results, 2);
    browser.find("apple", true, false, true);
    awaitResults(results, 3);
    // The third match lies 2000 px down: scrolled into view.
    assertTrue(results.get(2)[2] >= 0 && results.get(2)[2] < HEIGHT, "y " + results.get(2)[2]);
    browser.find("apple", true, false, true);
    awaitResults(results, 4);
    browser.find("apple", false, false, true);
    awaitResults(results, 5);
    browser.find("apple", true, true, false);
    awaitResults(results, 6);
    for (int i = 0; i < expected.length; i++) {
      assertEquals(expected[i][0], results.get(i)[0], "count of result " + i);
      assertEquals(expected[i][1], results.get(i)[1], "ordinal of result " + i);
    }
    browser.stopFinding(true);
  }

  // A canvas whose colour changes on every animation frame, and a counter of timer ticks, which go
  // on in a hidden page.
  private static final String ANIMATED = "data:text/html,<body style='margin:0'>"
      + "<canvas id=c width=640 height=480></canvas><script>var n=0,ticks=0;"
      + "setInterval(function(){ticks++},50);var g=document.getElementById('c').getContext('2d');"
      + "(function f(){n++;g.fillStyle='hsl('+(n*7%360)+',80%,50%)';g.fillRect(0,0,640,480);"
      + "requestAnimationFrame(f)})()</script>";

  private int framesOver(TestPeer peer, double seconds) {
    int before = peer.frameCount();
    runtime.pumpUntil(() -> false, java.time.Duration.ofMillis((long) (seconds * 1000)));
    return peer.frameCount() - before;
  }

  @Test
  void aHiddenBrowserPaintsNothingAndShowsAFreshFrameAtOnce() throws Exception {
    TestPeer peer = open(ANIMATED);
    int started = peer.frameCount();
    pumpUntil(runtime, "the animation", () -> peer.frameCount() >= started + 5);

    browser.wasHidden(true);
    framesOver(peer, 0.3); // a frame already on its way
    int hiddenFrames = peer.frameCount();
    assertEquals(0, framesOver(peer, 1.0), "frames of a hidden browser");
    assertEquals("\"hidden\"", evaluate("document.visibilityState"));
    // Timers still run (a hidden page's at most once a second), as in a hidden desktop tab.
    int ticks = Integer.parseInt(evaluate("ticks"));
    pumpUntil(runtime, "a timer of the hidden page",
        () -> Integer.parseInt(uncheckedEvaluate("ticks")) > ticks);
    assertEquals(0, peer.frameCount() - hiddenFrames, "frames of a hidden browser");

    int hiddenAt = peer.frameCount();
    long shown = System.nanoTime();
    browser.wasHidden(false);
    runtime.pumpUntil(() -> peer.frameCount() > hiddenAt, java.time.Duration.ofSeconds(3));
    assertTrue(peer.frameCount() > hiddenAt, "no frame within 3 s of showing");
    assertTrue(System.nanoTime() - shown < 3_000_000_000L);
    pumpUntil(runtime, "the animation again", () -> peer.frameCount() >= hiddenAt + 5);
    assertEquals("\"visible\"", evaluate("document.visibilityState"));

    // Paced to 5 frames a second: frames still come, at most about that many (with room for the
    // frame the restarted capture sends at once).
    browser.setWindowlessFrameRate(5);
    framesOver(peer, 0.5);
    int paced = framesOver(peer, 2.0);
    assertTrue(paced >= 1 && paced <= 15, paced + " frames in 2 s at 5 a second");
    for (int refused : new int[] {0, 61, -1}) {
      assertThrows(IllegalArgumentException.class, () -> browser.setWindowlessFrameRate(refused));
    }
  }

  @Test
  void mutedMediaReportMutedAlsoWhenMadeLaterOrAfterANavigation() throws Exception {
    String page = "data:text/html,<video id=v></video><audio id=a muted></audio>";
    Waits.awaitFrame(runtime, open(page), "the page", f -> true);
    String all = "[...document.querySelectorAll('video,audio')].map(e=>e.muted).join()"
        + "+'/'+document.createElement('video').muted+'/'+new Audio().muted";
    assertEquals("\"false,true/false/false\"", evaluate(all));
    browser.setAudioMuted(true);
    assertTrue(browser.isAudioMuted());
    pumpUntil(runtime, "muted media", () -> "\"true,true/true/true\"".equals(uncheckedEvaluate(all)));
    // An element the page adds later, and one it unmutes itself, stay silent while muted.
    evaluate("var late=document.createElement('audio');document.body.appendChild(late);"
        + "document.getElementById('v').muted=false;1");
    assertEquals("true", evaluate("late.muted&&document.getElementById('v').muted"));
    browser.loadURL(page + "<p>again");
    pumpUntil(runtime, "muted after navigating", () -> "\"true,true/true/true\"".equals(
        uncheckedEvaluate("!!document.body&&document.body.innerText.includes('again')&&(" + all + ")")));
    browser.setAudioMuted(false);
    assertTrue(!browser.isAudioMuted());
    // Unmuted, each element has the page's own value back.
    pumpUntil(runtime, "unmuted media", () -> "\"false,true/false/false\"".equals(uncheckedEvaluate(all)));
  }

  /** The value of {@code expression} in the page, as DevTools writes it in JSON. */
  private String evaluate(String expression) throws Exception {
    String answer = await(browser.executeDevToolsMethod("Runtime.evaluate",
        "{\"expression\":" + jsonString(expression) + ",\"returnByValue\":true}"));
    Matcher m = Pattern.compile("\"value\":(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}]+)").matcher(answer);
    assertTrue(m.find(), answer);
    return m.group(1);
  }

  private String uncheckedEvaluate(String expression) {
    try {
      return evaluate(expression);
    } catch (Exception | AssertionError e) {
      return "-1";
    }
  }

  private static String jsonString(String text) {
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
  }

  private void awaitResults(List<int[]> results, int count) {
    pumpUntil(runtime, count + " find results", () -> results.size() >= count);
  }
}
