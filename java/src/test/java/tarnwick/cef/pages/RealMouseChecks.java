package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.function.Predicate;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.EventFlags;
import tarnwick.cef.MenuItem;
import tarnwick.cef.MouseButton;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.RecordingListener;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * The whole mouse on a real page through headless Chromium, the same checks in each mode (the
 * subclasses): drags, every button and modifier, tooltips and status text, context menus and the
 * edit commands their items run. The page's state is read back through its title.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealMouseChecks {
  private Path extractionDir;
  private PageServer server;
  private CefRuntime runtime;
  private Browser browser;
  private RecordingListener listener;
  private int probes;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-mouse-" + mode().name().toLowerCase() + "-");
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
        for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
          Files.deleteIfExists(p);
        }
      }
    }
  }

  @BeforeEach
  void openMousePage() {
    listener = RecordingListener.withMouse();
    browser = runtime.createBrowser(server.url("/mouse"), new TestPeer(640, 480), listener);
    pumpUntilTrue("browser ready", browser::isReady);
    listener.await(runtime, "title Mouse");
    listener.await(runtime, "loading f,f,f");
  }

  @AfterEach
  void closeBrowser() {
    if (browser != null) {
      browser.close();
      browser = null;
    }
  }

  @Test
  void aDragSelectsTheTextItCrossesAndMovesASlider() {
    drag(PageServer.TEXT_X + 1, PageServer.TEXT_Y, PageServer.TEXT_X + 150, PageServer.TEXT_Y);
    awaitProbe("getSelection().toString()", "the text crossed", s -> s.startsWith("hello drag"));

    int thumb = PageServer.RANGE_LEFT + 8;
    drag(thumb, PageServer.RANGE_Y, PageServer.RANGE_LEFT + PageServer.RANGE_WIDTH - 10,
        PageServer.RANGE_Y);
    awaitProbe("document.getElementById('range').value", "a value above 80",
        v -> Integer.parseInt(v) > 80);
  }

  @Test
  void theMiddleButtonAndShiftArriveAsThePageKnowsThem() {
    // (Input reaches the page on its own way, a script may overtake it: the probes wait.)
    click(MouseButton.MIDDLE, PageServer.PLAIN_X, PageServer.PLAIN_Y, 0);
    awaitProbe("window.lastDown", "1,false,false,false");
    click(MouseButton.LEFT, PageServer.PLAIN_X, PageServer.PLAIN_Y, EventFlags.SHIFT_DOWN);
    awaitProbe("window.lastDown", "0,true,false,false");
    click(MouseButton.LEFT, PageServer.PLAIN_X, PageServer.PLAIN_Y,
        EventFlags.CONTROL_DOWN | EventFlags.ALT_DOWN);
    awaitProbe("window.lastDown", "0,false,true,true");
  }

  @Test
  void aTooltipAndTheStatusFollowTheTitledLinkAndClearWhenTheMouseLeaves() {
    browser.sendMouseMoveEvent(PageServer.MOUSE_LINK_X, PageServer.MOUSE_LINK_Y, false);
    listener.await(runtime, "tooltip " + PageServer.MOUSE_LINK_TITLE);
    listener.await(runtime, "status " + server.url("/second"));
    listener.take();
    browser.sendMouseMoveEvent(PageServer.PLAIN_X, PageServer.PLAIN_Y, false);
    listener.await(runtime, "tooltip ");
    listener.await(runtime, "status ");
    listener.take();
    browser.sendMouseMoveEvent(PageServer.MOUSE_LINK_X, PageServer.MOUSE_LINK_Y, false);
    listener.await(runtime, "tooltip " + PageServer.MOUSE_LINK_TITLE);
    browser.sendMouseMoveEvent(-1, -1, true);
    listener.await(runtime, "tooltip ");
  }

  @Test
  void aRightClickOnALinkOffersItsAddressAndACancelledMenuAsksNothing() {
    // The page cancels the menu of its green box: only the link's menu reaches the listener.
    rightClick(PageServer.NO_MENU_X, PageServer.NO_MENU_Y);
    rightClick(PageServer.MOUSE_LINK_X, PageServer.MOUSE_LINK_Y);
    listener.await(runtime, "contextmenu " + server.url("/second"));
    List<String> menus = listener.events().stream()
        .filter(e -> e.startsWith("contextmenu")).collect(Collectors.toList());
    assertEquals(List.of("contextmenu " + server.url("/second")), menus);
    RecordingListener.Menu menu = listener.lastMenu();
    assertEquals(PageServer.MOUSE_LINK_X, menu.params().x());
    assertEquals(server.url("/mouse"), menu.params().pageUrl());
    assertEquals(List.of(MenuItem.COPY_LINK_ADDRESS, MenuItem.SEPARATOR_ID, MenuItem.BACK,
            MenuItem.FORWARD, MenuItem.RELOAD),
        menu.items().stream().map(MenuItem::commandId).collect(Collectors.toList()));
    assertEquals("Copy link address", menu.items().get(0).label());
    menu.callback().cancel();
  }

  @Test
  void copyThenPasteFromTheMenuCopiesASelectionIntoAField() {
    probe("(() => { const range = document.createRange();"
        + " range.selectNodeContents(document.getElementById('text'));"
        + " getSelection().removeAllRanges(); getSelection().addRange(range);"
        + " return getSelection().toString(); })()");
    rightClick(PageServer.TEXT_X + 30, PageServer.TEXT_Y);
    RecordingListener.Menu copy = awaitMenu();
    assertEquals(PageServer.MOUSE_TEXT, copy.params().selectionText());
    assertTrue(copy.params().canCopy());
    assertTrue(copy.items().contains(new MenuItem(MenuItem.COPY, "Copy", true)),
        copy.items().toString());
    copy.callback().run(MenuItem.COPY);

    rightClick(PageServer.MOUSE_FIELD_X, PageServer.MOUSE_FIELD_Y);
    RecordingListener.Menu paste = awaitMenu();
    assertTrue(paste.params().isEditable());
    assertTrue(paste.params().canPaste());
    paste.callback().run(MenuItem.PASTE);
    awaitProbe("document.getElementById('field').value", PageServer.MOUSE_TEXT);

    // The browser's own edit commands: select all, cut, undo.
    browser.selectAll();
    browser.cut();
    awaitProbe("document.getElementById('field').value", "");
    browser.undo();
    awaitProbe("document.getElementById('field').value", PageServer.MOUSE_TEXT);
  }

  // ---- Helpers ----

  private void pumpUntilTrue(String what, java.util.function.BooleanSupplier done) {
    Waits.pumpUntil(runtime, what, done);
  }

  private void drag(int fromX, int fromY, int toX, int toY) {
    browser.sendMouseMoveEvent(fromX, fromY, false);
    browser.sendMouseClickEvent(fromX, fromY, MouseButton.LEFT, false, 1, 0);
    for (int step = 1; step <= 10; step++) {
      browser.sendMouseMoveEvent(fromX + (toX - fromX) * step / 10,
          fromY + (toY - fromY) * step / 10, false);
    }
    browser.sendMouseClickEvent(toX, toY, MouseButton.LEFT, true, 1, 0);
  }

  private void click(MouseButton button, int x, int y, int modifiers) {
    browser.sendMouseMoveEvent(x, y, false, modifiers);
    browser.sendMouseClickEvent(x, y, button, false, 1, modifiers);
    browser.sendMouseClickEvent(x, y, button, true, 1, modifiers);
  }

  private void rightClick(int x, int y) {
    click(MouseButton.RIGHT, x, y, 0);
  }

  private RecordingListener.Menu awaitMenu() {
    listener.await(runtime, "a context menu", e -> e.startsWith("contextmenu"));
    listener.take();
    return listener.lastMenu();
  }

  // Evaluates `expression` in the page and reads its value back through the title.
  private String probe(String expression) {
    String tag = "title probe" + (++probes) + ":";
    browser.executeJavaScript("document.title = 'probe" + probes + ":' + (" + expression + ");");
    String event = listener.await(runtime, expression, e -> e.startsWith(tag));
    return event.substring(tag.length());
  }

  // Probes until `expression` is `expected` (effects that take a while).
  private void awaitProbe(String expression, String expected) {
    awaitProbe(expression, "\"" + expected + "\"", expected::equals);
  }

  private void awaitProbe(String expression, String what, Predicate<String> expected) {
    long deadline = System.nanoTime() + Waits.WAIT.toNanos();
    String value = probe(expression);
    while (!expected.test(value)) {
      if (System.nanoTime() > deadline) {
        fail(expression + " is \"" + value + "\", not " + what);
      }
      runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(100));
      value = probe(expression);
    }
  }
}
