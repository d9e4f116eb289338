package tarnwick.cef.dialogs;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.PageServer.near;
import static tarnwick.cef.testing.Waits.awaitFrame;
import static tarnwick.cef.testing.Waits.pumpUntil;

import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.atomic.AtomicReference;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.JSDialogCallback;
import tarnwick.cef.JSDialogType;
import tarnwick.cef.PopupAction;
import tarnwick.cef.PopupFeatures;
import tarnwick.cef.standalone.StandaloneHost;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * JavaScript dialogs, leave-page questions and new windows of real pages through headless
 * Chromium, the same checks in each mode (the subclasses). The pages show what they saw as their
 * background colour.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class DialogPageChecks {
  static final int TOLERANCE = 24;
  static final int WIDTH = 400, HEIGHT = 300;
  static final int START = 0x0080FF, YES = 0x00C800, NO = 0xC80000, OTHER = 0x800080;

  private Path extractionDir;
  private HttpServer server;
  private CefRuntime runtime;
  private final List<Browser> opened = new ArrayList<>();

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-dialogs-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
    server.createContext("/", exchange -> {
      String body;
      switch (exchange.getRequestURI().getPath()) {
        case "/page":
          // Shows START; a message from a window it opened turns it YES.
          body = page(START, "window.addEventListener('message', e => { if (e.data === 'hi') "
              + "document.body.style.background = '" + css(YES) + "'; });");
          break;
        case "/other":
          body = page(OTHER, "");
          break;
        case "/popup":
          body = page(YES, "");
          break;
        case "/blink":
          body = page(START, "let on = false; setInterval(() => { on = !on; "
              + "document.body.style.background = on ? '" + css(YES) + "' : '" + css(NO)
              + "'; }, 50);");
          break;
        case "/link":
          body = "<!DOCTYPE html><html><body style=\"margin:0;background:" + css(START) + "\">"
              + "<a href=\"/popup\" target=\"_blank\" style=\"display:block;width:400px;"
              + "height:300px\">open</a></body></html>";
          break;
        default:
          body = "not found";
      }
      byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
      exchange.getResponseHeaders().set("Content-Type", "text/html; charset=utf-8");
      exchange.getResponseHeaders().set("Cache-Control", "no-store");
      exchange.sendResponseHeaders(200, bytes.length);
      try (OutputStream out = exchange.getResponseBody()) {
        out.write(bytes);
      }
    });
    server.start();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (server != null) {
      server.stop(0);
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
  void closeBrowsers() {
    for (Browser b : opened) {
      b.close();
    }
    opened.clear();
  }

  private String url(String path) {
    return "http://127.0.0.1:" + server.getAddress().getPort() + path;
  }

  private static String css(int rgb) {
    return "rgb(" + (rgb >> 16 & 0xFF) + "," + (rgb >> 8 & 0xFF) + "," + (rgb & 0xFF) + ")";
  }

  private static String page(int rgb, String script) {
    return "<!DOCTYPE html><html><body style=\"margin:0;background:" + css(rgb) + "\"><script>"
        + script + "</script></body></html>";
  }

  private Browser open(String path, TestPeer peer, BrowserListener listener) {
    Browser browser = runtime.createBrowser(url(path), peer, listener);
    opened.add(browser);
    pumpUntil(runtime, "browser ready", browser::isReady);
    awaitFrame(runtime, peer, path + " shown", f -> !near(f.pixel(200, 150), 0xFFFFFF, 8));
    return browser;
  }

  private void awaitColour(TestPeer peer, int rgb, String what) {
    awaitFrame(runtime, peer, what, f -> near(f.pixel(200, 150), rgb, TOLERANCE));
  }

  /** Remembers the dialogs it is asked and leaves them for the test to answer. */
  static final class DialogListener implements BrowserListener {
    final List<String> asked = new CopyOnWriteArrayList<>();
    final AtomicReference<JSDialogCallback> open = new AtomicReference<>();

    @Override
    public boolean onJSDialog(Browser browser, JSDialogType type, String originUrl,
        String message, String defaultPrompt, JSDialogCallback callback) {
      asked.add(type + " " + message + " [" + defaultPrompt + "]");
      open.set(callback);
      return true;
    }

    @Override
    public boolean onBeforeUnloadDialog(Browser browser, String message, boolean isReload,
        JSDialogCallback callback) {
      asked.add("leave");
      open.set(callback);
      return true;
    }
  }

  @Test
  void dialogsAnsweredByTheListenerReachThePage() {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    DialogListener listener = new DialogListener();
    Browser browser = open("/page", peer, listener);
    String show = "document.body.style.background = ok ? '" + css(YES) + "' : '" + css(NO) + "';";

    browser.executeJavaScript("setTimeout(() => { const ok = confirm('delete?'); " + show + " });");
    pumpUntil(runtime, "the confirm", () -> listener.open.get() != null);
    assertEquals("CONFIRM delete? []", listener.asked.get(0));
    listener.open.getAndSet(null).proceed(true, null);
    awaitColour(peer, YES, "confirm answered true");

    browser.executeJavaScript("setTimeout(() => { document.body.style.background = '"
        + css(START) + "'; const ok = prompt('name?', 'x') === 'Ann'; " + show + " });");
    pumpUntil(runtime, "the prompt", () -> listener.open.get() != null);
    assertEquals("PROMPT name? [x]", listener.asked.get(1));
    listener.open.getAndSet(null).proceed(true, "Ann");
    awaitColour(peer, YES, "prompt answered Ann");

    browser.executeJavaScript("setTimeout(() => { alert('hi'); document.body.style.background = '"
        + css(OTHER) + "'; });");
    pumpUntil(runtime, "the alert", () -> listener.open.get() != null);
    assertEquals("ALERT hi []", listener.asked.get(2));
    // Answered from another thread.
    JSDialogCallback alert = listener.open.getAndSet(null);
    new Thread(() -> alert.proceed(true, null)).start();
    awaitColour(peer, OTHER, "alert answered");
  }

  @Test
  void anUnansweredDialogStopsNothingElse() {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    DialogListener listener = new DialogListener();
    Browser browser = open("/page", peer, listener);
    TestPeer blinkPeer = new TestPeer(WIDTH, HEIGHT);
    open("/blink", blinkPeer, null);

    browser.executeJavaScript("setTimeout(() => { const ok = confirm('wait'); "
        + "document.body.style.background = ok ? '" + css(YES) + "' : '" + css(NO) + "'; });");
    pumpUntil(runtime, "the confirm", () -> listener.open.get() != null);
    int before = blinkPeer.frameCount();
    long end = System.nanoTime() + 3_000_000_000L;
    runtime.pumpUntil(() -> System.nanoTime() > end, java.time.Duration.ofSeconds(5));
    int painted = blinkPeer.frameCount() - before;
    assertTrue(painted >= 10, "the second browser painted " + painted + " frames in 3 s");
    listener.open.getAndSet(null).proceed(false, null);
    awaitColour(peer, NO, "confirm answered false after 3 s");
  }

  @Test
  void aRefusedLeavePageQuestionKeepsThePage() {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    DialogListener listener = new DialogListener();
    Browser browser = open("/page", peer, listener);
    browser.executeJavaScript("window.addEventListener('beforeunload', e => { e.preventDefault(); "
        + "e.returnValue = 'unsaved'; });");
    // Chromium asks only pages the person has used.
    browser.sendMouseMoveEvent(200, 150, false);
    browser.sendMouseClickEvent(200, 150, false, 1);
    browser.sendMouseClickEvent(200, 150, true, 1);
    runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(300));
    browser.executeJavaScript("location.href = '/other';");
    pumpUntil(runtime, "the leave-page question", () -> listener.open.get() != null);
    listener.open.getAndSet(null).proceed(false, null);
    // The refused navigation is over once the page runs a script given after the answer; the
    // page is the one asking again below (the other page asks nothing).
    awaitColour(peer, START, "the page kept");
    browser.executeJavaScript("document.body.style.background = '" + css(YES) + "';");
    awaitColour(peer, YES, "the kept page's script");
    browser.executeJavaScript("location.href = '/other';");
    pumpUntil(runtime, "the second leave-page question", () -> listener.open.get() != null);
    listener.open.getAndSet(null).proceed(true, null);
    awaitColour(peer, OTHER, "the page left");
  }

  /** Decides popups as told and records what it hears. */
  static final class PopupListener implements BrowserListener {
    volatile PopupAction action = PopupAction.cancel();
    final List<String> heard = new CopyOnWriteArrayList<>();
    final AtomicReference<Browser> created = new AtomicReference<>();

    @Override
    public PopupAction onBeforePopup(Browser browser, String targetUrl, String targetFrameName,
        boolean userGesture, PopupFeatures features) {
      heard.add("popup " + targetUrl.replaceAll("^http://[^/]*", "") + " " + targetFrameName
          + (userGesture ? " gesture" : "") + (features.width() != null ? " w" + features.width()
          : ""));
      return action;
    }

    @Override
    public void onAfterCreated(Browser browser) {
      created.set(browser);
      heard.add("created");
    }

    @Override
    public void onBeforeClose(Browser browser) {
      heard.add("closed");
    }
  }

  @Test
  void windowOpenIsCancelledLoadedHereOrOpensABrowser() throws IOException {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    PopupListener listener = new PopupListener();
    Browser browser = open("/page", peer, listener);
    String openOther = "setTimeout(() => { window.w = window.open('/other', 'win', "
        + "'width=320,height=200'); });";

    listener.heard.clear();
    listener.created.set(null);
    browser.executeJavaScript(openOther);
    if (!runtime.pumpUntil(() -> !listener.heard.isEmpty(), Waits.WAIT)) {
      throw new AssertionError("no popup asked");
    }
    // Whether a script run by the application counts as a gesture is the engine's matter.
    assertEquals("[popup /other win w320]", listener.heard.toString().replace(" gesture", ""));
    runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(500));
    assertNull(listener.created.get());

    listener.heard.clear();
    listener.action = PopupAction.loadHere();
    browser.executeJavaScript(openOther);
    awaitColour(peer, OTHER, "the opener loaded the popup's page");
    browser.loadURL(url("/page"));
    awaitColour(peer, START, "the page again");

    TestPeer popupPeer = new TestPeer(320, 200);
    PopupListener popupListener = new PopupListener();
    listener.action = PopupAction.newBrowser(popupPeer, popupListener);
    browser.executeJavaScript("setTimeout(() => { window.w = window.open('/popup'); });");
    pumpUntil(runtime, "the popup browser", () -> popupListener.created.get() != null);
    Browser popup = popupListener.created.get();
    opened.add(popup);
    awaitFrame(runtime, popupPeer, "the popup painted",
        f -> f.width() == 320 && near(f.pixel(100, 100), YES, TOLERANCE));
    if (runtime instanceof StandaloneHost) {
      // The popup's buffer file lost its name once the program had it, as the opener's did.
      try (var entries = Files.list(((StandaloneHost) runtime).bufferDir())) {
        assertEquals(List.of(), entries.map(Path::getFileName).map(Path::toString)
            .collect(Collectors.toList()));
      }
    }
    popup.executeJavaScript("window.opener.postMessage('hi', '*');");
    awaitColour(peer, YES, "the opener got the popup's message");
    popup.executeJavaScript("window.close();");
    pumpUntil(runtime, "the popup closed", () -> popupListener.heard.contains("closed"));
    // The application's own close is told too.
    browser.close();
    pumpUntil(runtime, "the opener closed", () -> listener.heard.contains("closed"));
  }

  @Test
  void aTargetBlankLinkOpensABrowser() {
    TestPeer peer = new TestPeer(WIDTH, HEIGHT);
    PopupListener listener = new PopupListener();
    Browser browser = open("/link", peer, listener);
    listener.heard.clear();
    TestPeer popupPeer = new TestPeer(WIDTH, HEIGHT);
    PopupListener popupListener = new PopupListener();
    listener.action = PopupAction.newBrowser(popupPeer, popupListener);
    browser.sendMouseMoveEvent(200, 150, false);
    browser.sendMouseClickEvent(200, 150, false, 1);
    browser.sendMouseClickEvent(200, 150, true, 1);
    pumpUntil(runtime, "the popup browser", () -> popupListener.created.get() != null);
    opened.add(popupListener.created.get());
    assertTrue(listener.heard.get(0).startsWith("popup /popup"), listener.heard.toString());
    awaitFrame(runtime, popupPeer, "the popup painted",
        f -> near(f.pixel(200, 150), YES, TOLERANCE));
  }
}
