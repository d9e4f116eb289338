package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.PopupAction;
import tarnwick.cef.QueryCallback;
import tarnwick.cef.ResourceResponse;
import tarnwick.cef.testing.ExtractionDirs;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * What a hostile page can grow, in each mode (the subclasses): a real page that loops on popups
 * without a gesture, on queries nobody answers and on served-resource loads that never finish
 * (each in a browser of its own) leaves the threads, descriptors and memory of the process that
 * runs the browsers (the program out of process, this JVM in process) within a fixed bound, and
 * another browser answers a script within a second all the while. The loop runs for {@code
 * tavrel.boundsSeconds} (60 unless set).
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealBoundsChecks {
  private static final int EXTRA_THREADS = 64;
  private static final int EXTRA_DESCRIPTORS = 128;
  // Under AddressSanitizer its quarantine holds up to 256 MB of freed memory besides.
  private static final long EXTRA_RSS_KB =
      (300L + (Waits.SANITIZER.equals("address") ? 256 : 0)) * 1024;
  private static final Duration SAMPLE_EVERY = Duration.ofSeconds(3);
  private static final Duration ANSWER_WITHIN = Waits.timeBound(Duration.ofSeconds(1));

  // What each loop does in a round, and the pause between rounds. A sanitized build, several
  // times slower on a machine Chromium's own processes already fill, gets a gentler flood: the
  // sanitizer watches the same paths, and the script answer stays a measure of the program.
  private static final int BURST = Waits.SANITIZER.isEmpty() ? 20 : 1;
  private static final int PAUSE_MS = Waits.SANITIZER.isEmpty() ? 20 : 100;

  // Loops on one of "popups", "queries" or "loads" (its query string, then burst and pause): each
  // in a page of its own, since a popup's question holds up the rest of its page's script.
  private static final String LOOP_PAGE = "<!DOCTYPE html><html><head><title>loop</title></head>"
      + "<body><script>"
      + "const [what, burst, pause] = location.search.substring(1).split('&');"
      + "let n = 0;"
      + "function spin() {"
      + "  for (let i = 0; i < Number(burst); ++i, ++n) {"
      + "    if (what == 'popups') window.open('https://app.localhost/popup?' + n);"
      + "    if (what == 'queries')"
      + "      window.cefQuery({request: 'q' + n, onSuccess() {}, onFailure() {}});"
      + "    if (what == 'loads') fetch('/slow?' + n).catch(() => {});"
      + "  }"
      + "  setTimeout(spin, Number(pause));"
      + "}"
      + "spin();"
      + "</script></body></html>";
  private static final String QUIET_PAGE =
      "<!DOCTYPE html><html><head><title>quiet</title></head><body></body></html>";

  private Path extractionDir;
  private CefRuntime runtime;
  private final CountDownLatch finished = new CountDownLatch(1);
  private final AtomicInteger popups = new AtomicInteger();
  private final AtomicInteger queries = new AtomicInteger();
  private final AtomicInteger loads = new AtomicInteger();

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    extractionDir = ExtractionDirs.chromium("tavrel-bounds-" + mode().name().toLowerCase() + "-");
    runtime = CefRuntimes.create(mode(), extractionDir);
    runtime.registerResourceHandler("https", "app.localhost", request -> {
      String path = request.path();
      if (path.equals("/slow")) {
        // Never finishes while the page loops.
        loads.incrementAndGet();
        finished.await(10, TimeUnit.MINUTES);
        return null;
      }
      String page = path.equals("/loop") ? LOOP_PAGE : QUIET_PAGE;
      return ResourceResponse.of(200, "text/html", page.getBytes(StandardCharsets.UTF_8));
    });
  }

  @AfterAll
  void stopRuntime() throws IOException {
    finished.countDown();
    if (runtime != null) {
      runtime.close();
    }
    ExtractionDirs.delete(extractionDir);
  }

  /** The figures of the process that runs the browsers. */
  private record Figures(long threads, long descriptors, long rssKb) {
    @Override
    public String toString() {
      return threads + " threads, " + descriptors + " descriptors, " + rssKb / 1024 + " MB";
    }
  }

  private long browserProcess() {
    if (mode() == CefRuntime.Mode.IN_PROCESS) {
      return ProcessHandle.current().pid();
    }
    return ProcessHandle.current().descendants()
        .filter(p -> p.info().command().map(c -> c.endsWith("tavrel-standalone")).orElse(false))
        .findFirst().orElseThrow(() -> new AssertionError("no tavrel-standalone running"))
        .pid();
  }

  private static Figures figures(long pid) throws IOException {
    Path proc = Path.of("/proc", Long.toString(pid));
    long threads = -1;
    long rss = -1;
    for (String line : Files.readAllLines(proc.resolve("status"), StandardCharsets.ISO_8859_1)) {
      if (line.startsWith("Threads:")) {
        threads = Long.parseLong(line.substring(8).trim());
      } else if (line.startsWith("VmRSS:")) {
        rss = Long.parseLong(line.substring(6).trim().split("\\s+")[0]);
      }
    }
    long descriptors;
    try (Stream<Path> fds = Files.list(proc.resolve("fd"))) {
      descriptors = fds.count();
    }
    return new Figures(threads, descriptors, rss);
  }

  /** Pumps until {@code future} completes; how long that took. */
  private Duration answerTime(CompletableFuture<String> future) {
    long start = System.nanoTime();
    runtime.pumpUntil(future::isDone, Waits.WAIT);
    return Duration.ofNanos(System.nanoTime() - start);
  }

  @Test
  void aPageLoopingOnPopupsQueriesAndLoadsLeavesTheProcessFlatAndAnotherBrowserAnswering()
      throws Exception {
    Duration loop = Duration.ofSeconds(Long.getLong("tavrel.boundsSeconds", 60));
    AtomicInteger quietLoads = new AtomicInteger();
    Browser quiet = runtime.createBrowser("https://app.localhost/quiet", new TestPeer(200, 150),
        new BrowserListener() {
          @Override
          public void onLoadEnd(Browser browser, int httpStatusCode) {
            quietLoads.incrementAndGet();
          }
        });
    Waits.pumpUntil(runtime, "the quiet page loaded", () -> quietLoads.get() > 0);
    CompletableFuture<String> first = quiet.evaluateJavaScript("1+1");
    answerTime(first);
    assertEquals("2", first.getNow("unanswered"));
    long pid = browserProcess();
    Figures before = figures(pid);

    BrowserListener taker = new BrowserListener() {
      @Override
      public PopupAction onBeforePopup(
          Browser browser, String targetUrl, String targetFrameName, boolean userGesture) {
        popups.incrementAndGet();
        return null;
      }

      @Override
      public boolean onQuery(Browser browser, long queryId, String request, boolean persistent,
          QueryCallback callback) {
        // Taken, and never answered.
        queries.incrementAndGet();
        return true;
      }
    };
    List<Browser> looping = new ArrayList<>();
    // tavrel.boundsLoops picks some of them (comma-separated), to tell which one grows.
    for (String what : System.getProperty("tavrel.boundsLoops", "popups,queries,loads")
             .split(",")) {
      Browser browser = runtime.createBrowser(
          "https://app.localhost/loop?" + what + "&" + BURST + "&" + PAUSE_MS,
          new TestPeer(200, 150), taker);
      // Loaded one after the other: the loads loop soon holds every resource thread, and a page
      // whose document still waits for one would never start its loop.
      Waits.pumpUntil(runtime, "the " + what + " loop's page",
          () -> "loop".equals(browser.getTitle()));
      looping.add(browser);
    }
    List<String> samples = new ArrayList<>();
    List<String> failures = new ArrayList<>();
    Duration slowest = Duration.ZERO;
    long end = System.nanoTime() + loop.toNanos();
    int round = 0;
    while (System.nanoTime() < end) {
      runtime.pumpUntil(() -> false, SAMPLE_EVERY);
      Figures now = figures(pid);
      CompletableFuture<String> answer = quiet.evaluateJavaScript("6*7+" + round);
      Duration took = answerTime(answer);
      slowest = took.compareTo(slowest) > 0 ? took : slowest;
      samples.add(now + ", answer in " + took.toMillis() + " ms (" + popups.get() + " popups, "
          + queries.get() + " queries, " + loads.get() + " loads)");
      if (!answer.isDone() || answer.isCompletedExceptionally()
          || !answer.get().equals(Integer.toString(42 + round))) {
        failures.add("round " + round + ": the script was not answered");
      } else if (took.compareTo(ANSWER_WITHIN) > 0) {
        failures.add("round " + round + ": the script was answered in " + took.toMillis() + " ms");
      }
      if (now.threads() >= before.threads() + EXTRA_THREADS
          || now.descriptors() >= before.descriptors() + EXTRA_DESCRIPTORS
          || now.rssKb() >= before.rssKb() + EXTRA_RSS_KB) {
        failures.add("round " + round + ": " + now + " against " + before + " before");
      }
      ++round;
    }
    looping.forEach(Browser::close);
    finished.countDown();
    String report = "before: " + before + "\n" + String.join("\n", samples);
    System.out.println(report);
    // The page did loop on all three.
    String loops = System.getProperty("tavrel.boundsLoops", "popups,queries,loads");
    assertTrue((popups.get() > 100 || !loops.contains("popups"))
        && (queries.get() > 100 || !loops.contains("queries"))
        && (loads.get() > 10 || !loops.contains("loads")), report);
    assertEquals(List.of(), failures, report);
    quiet.close();
  }
}
