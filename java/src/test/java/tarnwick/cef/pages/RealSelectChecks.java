package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.PageServer.near;
import static tarnwick.cef.testing.Waits.awaitFrame;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.TestPeer.Frame;
import tarnwick.cef.testing.Waits;

/**
 * Dropdowns on a real page through headless Chromium, the same checks in each mode (the
 * subclasses): the peer is an ordinary render-handler peer that knows nothing of popups, and sees
 * the open list in its frames.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealSelectChecks {
  static final int TOLERANCE = 24;
  static final int WIDTH = 640, HEIGHT = 480;
  static final int PAGE = 0x0080FF, GREEN = 0x00C800, RED = 0xFF0000;
  // The engine's list rows for 18px text (round(18 x 1.15) + 4), below a 1px border; the list of
  // #top starts right below it, at y = 50.
  static final int ROW = 25, LIST_TOP = 50;
  // A point inside the list of #top (its white background), and one of #low's list above it.
  static final int IN_LIST_X = 150, IN_LIST_Y = 120, IN_LOW_LIST_Y = 400;

  // #top at (20,20) and #low at (20,430), 200x30, 30 options "Row 0".."Row 29" (values r0..r29).
  // Bands at x 300-500: y 100-140 green while #top's value is r2; y 150-190 green after exactly one
  // change event of #top, red before, blue after more.
  private static final String PAGE_HTML = "<!DOCTYPE html><html><head><style>"
      + "html,body{margin:0;background:rgb(0,128,255)}"
      + "select{position:absolute;left:20px;width:200px;height:30px;font:18px sans-serif;margin:0}"
      + "div{position:absolute;left:300px;width:200px;height:40px;background:rgb(255,0,0)}"
      + "</style></head><body>"
      + "<select id=top style=\"top:20px\"></select><select id=low style=\"top:430px\"></select>"
      + "<div id=value style=\"top:100px\"></div><div id=changes style=\"top:150px\"></div><script>"
      + "const $ = (id) => document.getElementById(id);"
      + "for (const s of [$('top'), $('low')])"
      + "  for (let i = 0; i < 30; ++i) s.add(new Option('Row ' + i, 'r' + i));"
      + "let changes = 0;"
      + "function show() {"
      + "  $('value').style.background = $('top').value === 'r2' ? 'rgb(0,200,0)' : 'rgb(255,0,0)';"
      + "  $('changes').style.background = changes === 1 ? 'rgb(0,200,0)'"
      + "      : changes === 0 ? 'rgb(255,0,0)' : 'rgb(0,0,255)';"
      + "}"
      + "$('top').addEventListener('change', () => { ++changes; show(); });"
      + "show();"
      + "</script></body></html>";

  private Path extractionDir;
  private CefRuntime runtime;
  private Browser browser;
  private String pageUrl;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-select-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    Path page = extractionDir.resolve("select.html");
    Files.writeString(page, PAGE_HTML, StandardCharsets.UTF_8);
    pageUrl = page.toUri().toString();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (extractionDir != null) {
      try (Stream<Path> paths = Files.walk(extractionDir)) {
        for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
          Files.deleteIfExists(p);
        }
      }
    }
  }

  @AfterEach
  void closeBrowser() {
    if (browser != null) {
      browser.close();
      browser = null;
    }
  }

  /** A peer that also hears of popups; frames go to its {@link TestPeer}. Thread-safe. */
  static final class PopupPeer implements RenderHandlerPeer {
    final TestPeer frames;
    final List<String> popups = new CopyOnWriteArrayList<>();

    PopupPeer(TestPeer frames) {
      this.frames = frames;
    }

    @Override
    public Rectangle getRootScreenRect() {
      return frames.getRootScreenRect();
    }

    @Override
    public Rectangle getViewRect() {
      return frames.getViewRect();
    }

    @Override
    public ScreenInfo getScreenInfo() {
      return frames.getScreenInfo();
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      return frames.getScreenPoint(viewX, viewY);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      frames.onPaint(buffer, width, height);
    }

    @Override
    public void onPopupShow(boolean show) {
      popups.add("show " + show);
    }

    @Override
    public void onPopupSize(Rectangle rect) {
      popups.add("size " + rect.x() + "," + rect.y() + "," + rect.width() + "," + rect.height());
    }
  }

  private TestPeer open(float scale) {
    return open(scale, null);
  }

  private TestPeer open(float scale, PopupPeer popupPeer) {
    TestPeer peer = popupPeer != null ? popupPeer.frames : new TestPeer(WIDTH, HEIGHT);
    Rectangle screen = new Rectangle(0, 0, 1920, 1080);
    peer.screenInfo = new ScreenInfo(scale, 32, 8, false, screen, screen);
    browser = runtime.createBrowser(pageUrl, popupPeer != null ? popupPeer : peer);
    pumpUntil(runtime, "browser ready", browser::isReady);
    awaitFrame(runtime, peer, "the page", f -> at(f, 600, 400, PAGE, scale)
        && at(f, 400, 120, RED, scale) && at(f, 400, 170, RED, scale));
    return peer;
  }

  private static boolean at(Frame f, int x, int y, int rgb, float scale) {
    return near(f.pixel((int) (x * scale), (int) (y * scale)), rgb, TOLERANCE);
  }

  private void click(int x, int y) {
    browser.sendMouseMoveEvent(x, y, false);
    browser.sendMouseClickEvent(x, y, false, 1);
    browser.sendMouseClickEvent(x, y, true, 1);
  }

  private void key(int windowsKeyCode, int modifiers) {
    browser.sendKeyEvent(KeyEvent.keyDown(windowsKeyCode, modifiers));
    browser.sendKeyEvent(KeyEvent.keyUp(windowsKeyCode, modifiers));
  }

  // Dark (text) pixels of the frame in view rectangle x0..x1, y0..y1.
  private static int darkPixels(Frame f, int x0, int y0, int x1, int y1, float scale) {
    int dark = 0;
    for (int y = (int) (y0 * scale); y < (int) (y1 * scale); y++) {
      for (int x = (int) (x0 * scale); x < (int) (x1 * scale); x++) {
        dark += near(f.pixel(x, y), 0x000000, 100) ? 1 : 0;
      }
    }
    return dark;
  }

  private Frame awaitOpenList(TestPeer peer, float scale) {
    return awaitFrame(runtime, peer, "the open list below #top",
        f -> at(f, IN_LIST_X, IN_LIST_Y, 0xFFFFFF, scale)
            && darkPixels(f, 20, LIST_TOP + ROW, 220, LIST_TOP + 3 * ROW, scale) > 50);
  }

  private void awaitClosedList(TestPeer peer, String what) {
    awaitFrame(runtime, peer, what, f -> at(f, IN_LIST_X, IN_LIST_Y, PAGE, 1));
  }

  @Test
  void aClickShowsTheListAndTheThirdRowIsChosenOnce() {
    TestPeer peer = open(1);
    click(120, 35);
    Frame shown = awaitOpenList(peer, 1);
    // Nothing outside the list changed.
    assertTrue(at(shown, 600, 400, PAGE, 1) && at(shown, 400, 120, RED, 1)
        && at(shown, 240, 100, PAGE, 1) && at(shown, 260, 470, PAGE, 1), "outside the list");

    click(120, LIST_TOP + 1 + 2 * ROW + ROW / 2);
    awaitFrame(runtime, peer, "r2 chosen with one change, the list gone",
        f -> at(f, 400, 120, GREEN, 1) && at(f, 400, 170, GREEN, 1)
            && at(f, IN_LIST_X, IN_LIST_Y, PAGE, 1));
  }

  @Test
  void escapeAndAClickOutsideCloseTheListUnchanged() {
    TestPeer peer = open(1);
    browser.setFocus(true);
    click(120, 35);
    awaitOpenList(peer, 1);
    key(0x28, 0); // Down: only the highlight moves
    key(0x1B, 0); // Escape
    awaitClosedList(peer, "the list closed by Escape");

    click(120, 35);
    awaitOpenList(peer, 1);
    click(600, 300);
    awaitClosedList(peer, "the list closed by a click outside");
    Frame after = peer.latest();
    assertTrue(at(after, 400, 120, RED, 1) && at(after, 400, 170, RED, 1), "value or change");
  }

  @Test
  void keysAloneOpenAndChoose() {
    TestPeer peer = open(1);
    browser.setFocus(true);
    for (KeyEvent event : KeyEvent.typing("\t")) {
      browser.sendKeyEvent(event); // focuses #top
    }
    key(0x28, KeyEvent.ALT_DOWN);
    awaitOpenList(peer, 1);
    key(0x28, 0);
    key(0x28, 0);
    key(0x0D, 0);
    awaitFrame(runtime, peer, "r2 chosen by keys",
        f -> at(f, 400, 120, GREEN, 1) && at(f, 400, 170, GREEN, 1)
            && at(f, IN_LIST_X, IN_LIST_Y, PAGE, 1));
  }

  @Test
  void aSelectNearTheBottomOpensUpward() {
    TestPeer peer = open(1);
    click(120, 445);
    awaitFrame(runtime, peer, "the list above #low",
        f -> at(f, IN_LIST_X, IN_LOW_LIST_Y, 0xFFFFFF, 1)
            && darkPixels(f, 20, 300, 220, 425, 1) > 50 && at(f, 600, 400, PAGE, 1));
  }

  @Test
  void aPeerThatAsksHearsThePopupShownPlacedAndHidden() {
    PopupPeer popupPeer = new PopupPeer(new TestPeer(WIDTH, HEIGHT));
    TestPeer peer = open(1, popupPeer);
    click(120, 35);
    awaitOpenList(peer, 1);
    browser.setFocus(true);
    key(0x1B, 0);
    awaitClosedList(peer, "the list closed by Escape");
    pumpUntil(runtime, "the popup hidden", () -> popupPeer.popups.contains("show false"));
    assertEquals(List.of("show true", "size 20,50,200,430", "show false"), popupPeer.popups);
  }

  @Test
  void atScaleTwoTheListIsInPlace() {
    TestPeer peer = open(2);
    click(120, 35);
    Frame shown = awaitOpenList(peer, 2);
    assertTrue(shown.width() == 2 * WIDTH && at(shown, 600, 400, PAGE, 2), "frame or page");
    List<Integer> rows = List.of(LIST_TOP + ROW + ROW / 2, LIST_TOP + 2 * ROW + ROW / 2);
    for (int y : rows) {
      assertTrue(darkPixels(shown, 20, y - ROW / 2, 220, y + ROW / 2, 2) > 40, "text in row " + y);
    }
  }
}
