package tarnwick.cef.queries;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CopyOnWriteArrayList;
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
import tarnwick.cef.QueryCallback;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * window.cefQuery on real pages through headless Chromium, the same checks in each mode (the
 * subclasses). The page reports what its callbacks received with a further query ("report:..."),
 * so every result comes back through the path under test.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class QueryChecks {
  // Defines report() in the page's script; every check's script starts with it.
  static final String REPORT = "const report = s => cefQuery({request: 'report:' + s});\n";
  static final String PAGE = "data:text/html,<title>queries</title><p>queries</p>";

  private Path extractionDir;
  private CefRuntime runtime;
  private final List<Browser> browsers = new ArrayList<>();

  abstract CefRuntime.Mode mode();

  /** Answers queries as their request says; records reports and cancellations. */
  static final class PageQueries implements BrowserListener {
    final ConcurrentLinkedQueue<String> reports = new ConcurrentLinkedQueue<>();
    final List<Long> canceled = new CopyOnWriteArrayList<>();
    final List<String> requests = new CopyOnWriteArrayList<>();
    volatile QueryCallback held;
    volatile long heldId;
    volatile String bigResponse;
    volatile int loads;

    @Override
    public void onLoadEnd(Browser browser, int httpStatusCode) {
      loads++;
    }

    @Override
    public boolean onQuery(Browser browser, long queryId, String request, boolean persistent,
        QueryCallback callback) {
      if (request.startsWith("report:")) {
        reports.add(request.substring("report:".length()));
        callback.success("");
        return true;
      }
      requests.add(request);
      if (request.startsWith("echo:")) {
        callback.success(request.substring("echo:".length()));
      } else if (request.startsWith("fail:")) {
        callback.failure(42, "failed " + request.substring("fail:".length()));
      } else if (request.equals("big")) {
        callback.success(bigResponse);
      } else if (request.equals("hold")) {
        heldId = queryId;
        held = callback;
      } else {
        return false; // "ignore" and anything else: nobody handles it
      }
      return true;
    }

    @Override
    public void onQueryCanceled(Browser browser, long queryId) {
      canceled.add(queryId);
    }
  }

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-queries-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (extractionDir != null && Boolean.getBoolean("tavrel.keepLog")) {
      Files.copy(extractionDir.resolve("debug.log"), Path.of("/tmp/queries-debug.log"),
          java.nio.file.StandardCopyOption.REPLACE_EXISTING);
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
    for (Browser b : browsers) {
      b.close();
    }
    browsers.clear();
  }

  private Browser open(PageQueries listener) {
    Browser browser = runtime.createBrowser(PAGE, new TestPeer(320, 240), listener);
    browsers.add(browser);
    pumpUntil(runtime, "page loaded", () -> browser.isReady() && listener.loads > 0);
    // The page is there once a query from it comes back.
    run(browser, "report('loaded')");
    awaitReport(listener, "loaded");
    return browser;
  }

  // Runs `body` in its own block, after report()'s definition.
  private static void run(Browser browser, String body) {
    browser.executeJavaScript("{\n" + REPORT + body + "\n}", "", 0);
  }

  private String awaitReport(PageQueries listener, String what) {
    String[] got = new String[1];
    pumpUntil(runtime, "report " + what, () -> (got[0] = listener.reports.poll()) != null);
    return got[0];
  }

  private void awaitReportEquals(PageQueries listener, String expected) {
    assertEquals(expected, awaitReport(listener, expected));
  }

  @Test
  void successFailureAndUnhandledReachThePageAndTwoBrowsersStayApart() {
    PageQueries a = new PageQueries();
    PageQueries b = new PageQueries();
    Browser first = open(a);
    Browser second = open(b);
    String callbacks = "onSuccess: r => report('ok:' + r), "
        + "onFailure: (c, m) => report('fail:' + c + ':' + m)";
    run(first, "cefQuery({request: 'echo:from a \u20ac', " + callbacks + "})");
    run(second, "cefQuery({request: 'echo:from b', " + callbacks + "})");
    awaitReportEquals(a, "ok:from a \u20ac");
    awaitReportEquals(b, "ok:from b");
    assertEquals(List.of("echo:from a \u20ac"), a.requests);
    assertEquals(List.of("echo:from b"), b.requests);

    run(first, "cefQuery({request: 'fail:x', " + callbacks + "})");
    awaitReportEquals(a, "fail:42:failed x");
    run(first, "cefQuery({request: 'ignore', " + callbacks + "})");
    awaitReportEquals(a, "fail:-1:The query has been canceled");
  }

  @Test
  void persistentQueryGetsAHundredAnswersInOrderAndItsCancelTellsJava() throws Exception {
    PageQueries listener = new PageQueries();
    Browser browser = open(listener);
    run(browser, "const got = [];\n"
        + "window.held = cefQuery({request: 'hold', persistent: true, onSuccess: r => {\n"
        + "  got.push(r); if (got.length === 100) report(got.join(','));\n"
        + "}});");
    pumpUntil(runtime, "the held query", () -> listener.held != null);
    assertTrue(listener.held.isPersistent());
    Thread answering = new Thread(() -> {
      for (int i = 0; i < 100; i++) {
        listener.held.success(Integer.toString(i));
      }
    });
    answering.start();
    StringBuilder expected = new StringBuilder();
    for (int i = 0; i < 100; i++) {
      expected.append(i == 0 ? "" : ",").append(i);
    }
    awaitReportEquals(listener, expected.toString());
    answering.join();

    browser.executeJavaScript("cefQueryCancel(window.held)", "", 0);
    pumpUntil(runtime, "the cancel", () -> listener.canceled.contains(listener.heldId));
    listener.held.success("late: ignored");

    // A new document cancels what the old one asked.
    listener.held = null;
    browser.executeJavaScript("cefQuery({request: 'hold', persistent: true})", "", 0);
    pumpUntil(runtime, "the second held query", () -> listener.held != null);
    long second = listener.heldId;
    browser.loadURL(PAGE + "<p>again</p>");
    pumpUntil(runtime, "the cancel by navigation", () -> listener.canceled.contains(second));
    assertEquals(2, listener.canceled.size());
  }

  @Test
  void aQueryOf256KiBOfNonAsciiTextRoundTripsByteForByte() {
    PageQueries listener = new PageQueries();
    Browser browser = open(listener);
    String unit = "\u00e9\u20ac\ud83d\ude00|%\n"; // two-, three- and four-byte characters, escapes
    run(browser, "const text = 'echo:' + '" + "\\u00e9\\u20ac\\ud83d\\ude00|%\\n"
        + "'.repeat(22000);\n"
        + "cefQuery({request: text, onSuccess: r => report('same:' + (r === text.substring(5)) "
        + "+ ':' + r.length), onFailure: (c, m) => report('fail:' + c + ':' + m)});");
    awaitReportEquals(listener, "same:true:" + unit.length() * 22000);
    assertEquals("echo:" + unit.repeat(22000), listener.requests.get(0));
    assertTrue(listener.requests.get(0).getBytes(java.nio.charset.StandardCharsets.UTF_8).length
        > 256 * 1024);

    // An answer too long for one protocol line fails in the page out-of-process.
    listener.bigResponse = "\u00e9".repeat(400 * 1024);
    run(browser, "cefQuery({request: 'big', onSuccess: r => report('ok:' + "
        + "r.length), onFailure: (c, m) => report('fail:' + c + ':' + m)});");
    String result = awaitReport(listener, "the big answer");
    if (mode() == CefRuntime.Mode.IN_PROCESS) {
      assertEquals("ok:" + 400 * 1024, result);
    } else {
      assertTrue(result.startsWith("fail:-2:answer too long for the protocol: "), result);
    }
  }

  /** Waits for {@code future} while pumping (it completes on the pumping thread). */
  private <T> T awaitValue(java.util.concurrent.CompletableFuture<T> future, String what)
      throws Exception {
    pumpUntil(runtime, what, future::isDone);
    return future.get();
  }

  @Test
  void evaluateJavaScriptGivesValuesAsJsonFailsOnAThrowAndIsCancelledByANavigation()
      throws Exception {
    PageQueries listener = new PageQueries();
    Browser browser = open(listener);
    assertEquals("2", awaitValue(browser.evaluateJavaScript("1+1"), "1+1"));
    assertEquals("{\"a\":[1,\"x\\\"y\"],\"b\":null}",
        awaitValue(browser.evaluateJavaScript("({a: [1, 'x\"y'], b: null})"), "an object"));
    assertEquals("\"queries\"", awaitValue(browser.evaluateJavaScript("document.title"), "title"));
    assertEquals("null", awaitValue(browser.evaluateJavaScript("undefined"), "undefined"));
    assertEquals("7", awaitValue(browser.evaluateJavaScript("var x = 3; x + 4"), "statements"));
    assertEquals("5", awaitValue(browser.evaluateJavaScript("Promise.resolve(5)"), "a promise"));
    // The expression travels as a string: quotes and a closing script tag cannot break out.
    assertEquals("\"')</script>\"",
        awaitValue(browser.evaluateJavaScript("\"')</script>\""), "a tricky string"));

    java.util.concurrent.CompletableFuture<String> thrown =
        browser.evaluateJavaScript("throw new Error('boom')");
    pumpUntil(runtime, "the throw", thrown::isDone);
    java.util.concurrent.ExecutionException failure = org.junit.jupiter.api.Assertions.assertThrows(
        java.util.concurrent.ExecutionException.class, thrown::get);
    assertTrue(failure.getCause() instanceof tarnwick.cef.ScriptEvaluations.ScriptError);
    assertEquals("boom", failure.getCause().getMessage());

    // The reserved requests never reach the application's listener, and a forged report completes
    // nothing; a navigation cancels what is still open.
    java.util.concurrent.CompletableFuture<String> never =
        browser.evaluateJavaScript("new Promise(() => {})");
    run(browser, "cefQuery({request: 'tavrel-evaluate:0123:ok:42', "
        + "onSuccess: r => report('forged answered'), onFailure: (c, m) => report('forged ' + c)})");
    awaitReportEquals(listener, "forged answered");
    assertTrue(listener.requests.isEmpty(), listener.requests.toString());
    assertTrue(!never.isDone());
    browser.loadURL(PAGE + "<p>elsewhere</p>");
    pumpUntil(runtime, "the cancel by navigation", never::isDone);
    assertTrue(never.isCancelled());
    assertEquals(PAGE + "<p>elsewhere</p>", browser.getURL());
  }
}
