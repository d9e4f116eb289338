package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.PageServer.near;
import static tarnwick.cef.testing.Waits.awaitFrame;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.Optional;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.api.TestMethodOrder;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.Rectangle;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.RecordingListener;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.TestPeer.Frame;
import tarnwick.cef.testing.Waits;

/**
 * Real pages through headless Chromium, the same checks in each mode (the subclasses). One runtime
 * per class, in an extraction directory of its own whose "chromium" entry selects the real engine;
 * a fresh browser per test. Pixels are compared with a tolerance: frames may travel lossily encoded.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
abstract class RealPageChecks {
  static final int TOLERANCE = 24;
  static final int WIDTH = 640, HEIGHT = 480;

  private Path extractionDir;
  private PageServer server;
  private CefRuntime runtime;
  private Browser browser;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-pages-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    server = new PageServer();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (server != null) {
      server.close();
    }
    if (extractionDir != null) {
      try (Stream<Path> paths = Files.walk(extractionDir)) {
        // Deepest first; the links are removed, not followed.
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

  private TestPeer open(String url) {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    browser = runtime.createBrowser(url, peer);
    pumpUntil(runtime, "browser ready", browser::isReady);
    return peer;
  }

  private TestPeer open(String url, RecordingListener listener) {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    browser = runtime.createBrowser(url, peer, listener);
    pumpUntil(runtime, "browser ready", browser::isReady);
    return peer;
  }

  private static String rgb(int argb) {
    return String.format("#%06X", argb & 0xFFFFFF);
  }

  @Test
  @Order(1)
  void aLocalPageRendersWithItsColours() {
    TestPeer peer = open(server.url("/"));
    Frame frame = awaitFrame(runtime, peer, "page and button colours",
        f -> near(f.pixel(300, 300), PageServer.PAGE, TOLERANCE)
            && near(f.pixel(100, 50), PageServer.BUTTON, TOLERANCE));
    assertEquals(WIDTH, frame.width());
    assertEquals(HEIGHT, frame.height());
    pumpUntil(runtime, "the load end in debug.log",
        () -> Waits.logContains(extractionDir, "OnLoadEnd, httpStatusCode = 200"));
  }

  @Test
  @Order(2)
  void aClickOnTheButtonChangesItsColour() {
    TestPeer peer = open(server.url("/"));
    awaitFrame(runtime, peer, "the button", f -> near(f.pixel(100, 50), PageServer.BUTTON,
        TOLERANCE));
    browser.sendMouseMoveEvent(100, 50, false);
    browser.sendMouseClickEvent(100, 50, false, 1);
    browser.sendMouseClickEvent(100, 50, true, 1);
    Frame frame = awaitFrame(runtime, peer, "the clicked button",
        f -> near(f.pixel(100, 50), PageServer.BUTTON_CLICKED, TOLERANCE));
    assertTrue(near(frame.pixel(300, 300), PageServer.PAGE, TOLERANCE), rgb(frame.pixel(300, 300)));
  }

  @Test
  @Order(3)
  void theWheelScrolls() {
    TestPeer peer = open(server.url("/"));
    awaitFrame(runtime, peer, "the page", f -> near(f.pixel(300, 300), PageServer.PAGE, TOLERANCE));
    browser.sendMouseMoveEvent(300, 300, false);
    // Negative deltaY scrolls down, as in CEF.
    browser.sendMouseWheelEvent(300, 300, 0, -300);
    awaitFrame(runtime, peer, "the band scrolled into view",
        f -> near(f.pixel(300, 300), PageServer.BAND, TOLERANCE)
            && !near(f.pixel(100, 50), PageServer.BUTTON, TOLERANCE));
  }

  @Test
  @Order(4)
  void navigationAndReloadRepaint() {
    TestPeer peer = open(server.url("/"));
    awaitFrame(runtime, peer, "the page", f -> near(f.pixel(300, 300), PageServer.PAGE, TOLERANCE));
    browser.loadURL(server.url("/second"));
    awaitFrame(runtime, peer, "the second page",
        f -> near(f.pixel(300, 300), PageServer.SECOND, TOLERANCE));

    // Read before the load: the page may be served before loadURL returns.
    int first = server.counterRequests();
    browser.loadURL(server.url("/counter"));
    awaitFrame(runtime, peer, "the counter page",
        f -> near(f.pixel(300, 300), PageServer.COUNTER[first % 3], TOLERANCE));
    for (boolean ignoreCache : new boolean[] {false, true}) {
      int before = server.counterRequests();
      browser.reload(ignoreCache);
      awaitFrame(runtime, peer, "the reloaded counter page (ignoreCache " + ignoreCache + ")",
          f -> near(f.pixel(300, 300), PageServer.COUNTER[before % 3], TOLERANCE));
    }
  }

  @Test
  @Order(5)
  void aResizeChangesTheFrameSize() {
    TestPeer peer = open(server.url("/"));
    awaitFrame(runtime, peer, "the first frame", f -> f.width() == WIDTH);
    peer.viewRect = new Rectangle(0, 0, 800, 600);
    browser.wasResized();
    Frame frame = awaitFrame(runtime, peer, "an 800x600 frame",
        f -> f.width() == 800 && f.height() == 600);
    assertTrue(near(frame.pixel(700, 300), PageServer.PAGE, TOLERANCE), rgb(frame.pixel(700, 300)));
  }

  @Test
  @Order(6)
  void anUnresolvableHostLogsTheLoadError() {
    open("http://tavrel-no-such-host.invalid/");
    pumpUntil(runtime, "OnLoadError in debug.log",
        () -> Waits.logContains(extractionDir, "OnLoadError: "));
    List<String> errors = Waits.debugLog(extractionDir).stream()
        .filter(line -> line.contains("OnLoadError: "))
        .collect(Collectors.toList());
    assertTrue(errors.stream().anyMatch(line -> line.contains("ERR_NAME_NOT_RESOLVED")),
        String.join("\n", errors));
  }

  @Test
  @Order(7)
  void typingFillsAFieldAndEnterSubmitsItsForm() {
    TestPeer peer = open(server.url("/form"));
    int fieldX = PageServer.FIELD_X + 100, fieldY = PageServer.FIELD_Y + 25;
    awaitFrame(runtime, peer, "the empty field",
        f -> near(f.pixel(fieldX, fieldY), 0xFFFFFF, TOLERANCE)
            && near(f.pixel(300, 120), PageServer.VALUE_OTHER, TOLERANCE));
    browser.setFocus(true);
    browser.sendMouseMoveEvent(fieldX, fieldY, false);
    browser.sendMouseClickEvent(fieldX, fieldY, false, 1);
    browser.sendMouseClickEvent(fieldX, fieldY, true, 1);
    type("hello world");
    awaitFrame(runtime, peer, "\"hello world\" in the field",
        f -> near(f.pixel(300, 120), PageServer.VALUE_FULL, TOLERANCE));

    type("\b\b");
    Frame edited = awaitFrame(runtime, peer, "\"hello wor\" after two Backspaces",
        f -> near(f.pixel(300, 120), PageServer.VALUE_EDITED, TOLERANCE) && darkPixelsInField(f) > 300);
    assertTrue(near(edited.pixel(300, 170), PageServer.VALUE_OTHER, TOLERANCE),
        "submitted before Enter: " + rgb(edited.pixel(300, 170)));

    type("\n");
    awaitFrame(runtime, peer, "the form's submit handler with \"hello wor\"",
        f -> near(f.pixel(300, 170), PageServer.SUBMITTED, TOLERANCE));
  }

  private void type(String text) {
    for (KeyEvent event : KeyEvent.typing(text)) {
      browser.sendKeyEvent(event);
    }
  }

  // Typed text is black on the field's white: far more dark pixels than a caret alone.
  private static int darkPixelsInField(Frame f) {
    int dark = 0;
    for (int y = PageServer.FIELD_Y; y < PageServer.FIELD_Y + PageServer.FIELD_HEIGHT; y++) {
      for (int x = PageServer.FIELD_X; x < PageServer.FIELD_X + PageServer.FIELD_WIDTH; x++) {
        dark += near(f.pixel(x, y), 0x000000, 100) ? 1 : 0;
      }
    }
    return dark;
  }

  @Test
  @Order(8)
  void aLoadReportsItsAddressTitleAndStatus() {
    RecordingListener listener = new RecordingListener();
    String url = server.url("/events");
    open(url, listener);
    listener.await(runtime, "loading f,f,f");
    listener.await(runtime, "title " + PageServer.EVENTS_TITLE);
    List<String> events = listener.events();
    assertTrue(events.indexOf("address " + url) >= 0, events.toString());
    assertTrue(events.indexOf("loadStart") < events.indexOf("loadEnd 200"), events.toString());
    assertTrue(events.indexOf("loading t,f,f") < events.indexOf("loadStart"), events.toString());
  }

  @Test
  @Order(9)
  void aLinkLeadsOnAndGoBackReturns() {
    RecordingListener listener = new RecordingListener();
    TestPeer peer = open(server.url("/events"), listener);
    listener.await(runtime, "loading f,f,f");
    awaitFrame(runtime, peer, "the link", f -> near(f.pixel(PageServer.LINK_X, PageServer.LINK_Y),
        0xFF0000, TOLERANCE));
    browser.sendMouseMoveEvent(PageServer.LINK_X, PageServer.LINK_Y, false);
    browser.sendMouseClickEvent(PageServer.LINK_X, PageServer.LINK_Y, false, 1);
    browser.sendMouseClickEvent(PageServer.LINK_X, PageServer.LINK_Y, true, 1);
    listener.await(runtime, "address " + server.url("/second"));
    listener.await(runtime, "loading f,t,f");
    awaitFrame(runtime, peer, "the second page",
        f -> near(f.pixel(300, 300), PageServer.SECOND, TOLERANCE));
    listener.take();

    browser.goBack();
    listener.await(runtime, "address " + server.url("/events"));
    listener.await(runtime, "loading f,f,t");
    awaitFrame(runtime, peer, "the first page again",
        f -> near(f.pixel(PageServer.LINK_X, PageServer.LINK_Y), 0xFF0000, TOLERANCE));
    browser.goForward();
    listener.await(runtime, "address " + server.url("/second"));
  }

  @Test
  @Order(10)
  void theCursorFollowsWhatIsUnderThePointer() {
    RecordingListener listener = new RecordingListener();
    TestPeer peer = open(server.url("/events"), listener);
    listener.await(runtime, "loading f,f,f");
    awaitFrame(runtime, peer, "the link", f -> near(f.pixel(PageServer.LINK_X, PageServer.LINK_Y),
        0xFF0000, TOLERANCE));
    browser.sendMouseMoveEvent(PageServer.LINK_X, PageServer.LINK_Y, false);
    listener.await(runtime, "cursor HAND");
    browser.sendMouseMoveEvent(PageServer.EVENTS_FIELD_X, PageServer.EVENTS_FIELD_Y, false);
    listener.await(runtime, "cursor IBEAM");
    browser.sendMouseMoveEvent(400, 400, false);
    listener.await(runtime, "cursor POINTER");
  }

  @Test
  @Order(11)
  void aScriptChangesTheNextFrameAndTheTitle() {
    RecordingListener listener = new RecordingListener();
    TestPeer peer = open(server.url("/events"), listener);
    listener.await(runtime, "loading f,f,f");
    awaitFrame(runtime, peer, "the page", f -> near(f.pixel(300, 300), PageServer.PAGE, TOLERANCE));
    // A line break and "|" cross the protocol out-of-process.
    browser.executeJavaScript("window.pageTitle = 'Changed|by script';\n"
        + "document.documentElement.style.background = 'rgb(255,200,0)';");
    awaitFrame(runtime, peer, "the new colour",
        f -> near(f.pixel(300, 300), PageServer.BAND, TOLERANCE));
    listener.await(runtime, "title Changed|by script");
  }

  @Test
  @Order(12)
  void anUnresolvableHostReportsItsErrorCode() {
    RecordingListener listener = new RecordingListener();
    String url = "http://tavrel-no-such-host.invalid/";
    open(url, listener);
    String error = listener.await(runtime, "a load error", e -> e.startsWith("loadError "));
    assertEquals("loadError -105 net::ERR_NAME_NOT_RESOLVED " + url, error);
  }

  @Test
  @Order(100)
  void chromiumRunsUnderTheHelperAndEndsWithTheRuntime() {
    open("about:blank");
    List<ProcessHandle> chromium = ProcessHandle.current().descendants()
        .filter(p -> command(p).endsWith("chromium-headless-shell") || command(p).endsWith("/chromium"))
        .collect(Collectors.toList());
    assertFalse(chromium.isEmpty(), "no Chromium process below this JVM");
    assertTrue(chromium.stream().anyMatch(p -> p.parent()
                   .map(parent -> command(parent).endsWith("tavrel-helper"))
                   .orElse(false)),
        "no Chromium process is a child of tavrel-helper");

    browser = null; // closed with the runtime
    runtime.close();
    runtime = null;
    Waits.until("every Chromium process to end", () -> chromium.stream().noneMatch(ProcessHandle::isAlive));
  }

  private static String command(ProcessHandle p) {
    Optional<String> command = p.info().command();
    return command.orElse("");
  }
}
