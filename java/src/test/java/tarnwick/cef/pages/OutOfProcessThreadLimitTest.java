package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.ResourceResponse;
import tarnwick.cef.testing.ExtractionDirs;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * The system refusing new threads to tavrel-standalone (a pids cgroup limit just above the threads
 * it has) while a page starts 1,500 served-resource loads that never finish: the program goes on
 * painting and answering, and a new browser still gets ready and paints. The limit is put on the
 * program alone once Chromium runs (Chromium's processes stay outside it). Needs a writable pids
 * cgroup (root, cgroup v1 or v2 with the pids controller); skipped otherwise.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
class OutOfProcessThreadLimitTest {
  private static final int LOADS = 1500;
  // Threads the program may still make once limited: fewer than its resource threads would be.
  private static final int SPARE_THREADS = 2;
  private static final Duration ANSWER_WITHIN = Waits.timeBound(Duration.ofSeconds(1));

  private static final String LOADS_PAGE = "<!DOCTYPE html><html><head><title>loads</title>"
      + "</head><body><script>"
      + "for (let i = 0; i < " + LOADS + "; ++i) fetch('/slow?' + i).catch(() => {});"
      + "</script></body></html>";
  private static final String QUIET_PAGE =
      "<!DOCTYPE html><html><head><title>quiet</title></head><body></body></html>";

  private Path extractionDir;
  private CefRuntime runtime;
  private Path cgroup;
  private final CountDownLatch finished = new CountDownLatch(1);
  private final AtomicInteger slowLoads = new AtomicInteger();

  @BeforeAll
  void startRuntime() throws Exception {
    extractionDir = ExtractionDirs.chromium("tavrel-thread-limit-");
    runtime = CefRuntimes.create(CefRuntime.Mode.OUT_OF_PROCESS, extractionDir);
    runtime.registerResourceHandler("https", "app.localhost", request -> {
      String path = request.path();
      if (path.equals("/slow")) {
        slowLoads.incrementAndGet();
        finished.await(10, TimeUnit.MINUTES);
        return null;
      }
      String page = path.equals("/loads") ? LOADS_PAGE : QUIET_PAGE;
      return ResourceResponse.of(200, "text/html", page.getBytes(StandardCharsets.UTF_8));
    });
  }

  @AfterAll
  void stopRuntime() throws IOException {
    finished.countDown();
    if (runtime != null) {
      runtime.close();
    }
    if (cgroup != null) {
      // Empty once the program has ended; a cgroup directory is removed with rmdir.
      for (int i = 0; i < 50 && Files.exists(cgroup); ++i) {
        try {
          Files.delete(cgroup);
        } catch (IOException e) {
          sleep(100);
        }
      }
    }
    ExtractionDirs.delete(extractionDir);
  }

  private static void sleep(long millis) {
    try {
      Thread.sleep(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  /** A new pids cgroup of this machine (v1 hierarchy first, then v2), or null when none can be made. */
  private static Path newPidsCgroup() {
    Path v2 = Path.of("/sys/fs/cgroup");
    for (Path parent : new Path[] {Path.of("/sys/fs/cgroup/pids"), v2}) {
      try {
        if (parent.equals(v2)
            && !Files.readString(v2.resolve("cgroup.controllers")).contains("pids")) {
          continue;
        }
        Path dir = parent.resolve("tavrel-thread-limit-" + ProcessHandle.current().pid());
        Files.createDirectory(dir);
        if (Files.exists(dir.resolve("pids.max"))) {
          return dir;
        }
        Files.delete(dir);
      } catch (IOException | UnsupportedOperationException e) {
        // Not this one.
      }
    }
    return null;
  }

  private static long programPid() {
    return ProcessHandle.current().descendants()
        .filter(p -> p.info().command().map(c -> c.endsWith("tavrel-standalone")).orElse(false))
        .findFirst().orElseThrow(() -> new AssertionError("no tavrel-standalone running"))
        .pid();
  }

  private static long threadsOf(long pid) throws IOException {
    for (String line : Files.readAllLines(
             Path.of("/proc", Long.toString(pid), "status"), StandardCharsets.ISO_8859_1)) {
      if (line.startsWith("Threads:")) {
        return Long.parseLong(line.substring(8).trim());
      }
    }
    throw new AssertionError("no thread count for " + pid);
  }

  /** How many thread starts the cgroup's limit refused so far. */
  private long refusals() throws IOException {
    for (String line : Files.readAllLines(cgroup.resolve("pids.events"))) {
      if (line.startsWith("max ")) {
        return Long.parseLong(line.substring(4).trim());
      }
    }
    return 0;
  }

  /** Evaluates {@code script} in {@code browser}, asserting the answer and that it came in time. */
  private void assertAnswers(Browser browser, String script, String expected) throws Exception {
    CompletableFuture<String> answer = browser.evaluateJavaScript(script);
    long start = System.nanoTime();
    runtime.pumpUntil(answer::isDone, Waits.WAIT);
    Duration took = Duration.ofNanos(System.nanoTime() - start);
    assertTrue(answer.isDone() && !answer.isCompletedExceptionally(), "no answer to " + script);
    assertEquals(expected, answer.get());
    assertTrue(took.compareTo(ANSWER_WITHIN) <= 0, script + " answered in " + took.toMillis() + " ms");
  }

  private static boolean isRed(int pixel) {
    return (pixel & 0xFFFFFF) == 0xFF0000;
  }

  @Test
  void theProgramPaintsAndAnswersWhileTheSystemRefusesItThreads() throws Exception {
    AtomicInteger quietLoads = new AtomicInteger();
    TestPeer quietPeer = new TestPeer(200, 150);
    Browser quiet = runtime.createBrowser("https://app.localhost/quiet", quietPeer,
        new BrowserListener() {
          @Override
          public void onLoadEnd(Browser browser, int httpStatusCode) {
            quietLoads.incrementAndGet();
          }
        });
    Waits.pumpUntil(runtime, "the quiet page loaded", () -> quietLoads.get() > 0);
    assertAnswers(quiet, "1+1", "2");

    cgroup = newPidsCgroup();
    Assumptions.assumeTrue(cgroup != null, "no writable pids cgroup on this machine");
    long pid = programPid();
    long threads = threadsOf(pid);
    Files.writeString(cgroup.resolve("pids.max"), Long.toString(threads + SPARE_THREADS));
    Files.writeString(cgroup.resolve("cgroup.procs"), Long.toString(pid));

    Browser loads = runtime.createBrowser("https://app.localhost/loads", new TestPeer(200, 150),
        new BrowserListener() {});
    Waits.pumpUntil(runtime, "the loads page", () -> "loads".equals(loads.getTitle()));
    // The system refused the program a thread it asked for while the loads waited.
    Waits.pumpUntil(runtime, "a refused thread", () -> {
      try {
        return refusals() > 0;
      } catch (IOException e) {
        throw new java.io.UncheckedIOException(e);
      }
    });
    Waits.pumpUntil(runtime, "the refusal in the log",
        () -> Waits.logContains(extractionDir, "resource thread not started"));

    // The browser that was there paints what its page now shows, and answers.
    assertAnswers(quiet, "document.body.style.background = 'red'; 6*7", "42");
    Waits.awaitFrame(runtime, quietPeer, "the quiet page painted red", f -> isRed(f.pixel(100, 75)));
    // A new browser (whose document needs no resource thread) gets ready, paints and answers.
    TestPeer freshPeer = new TestPeer(160, 120);
    AtomicInteger freshLoads = new AtomicInteger();
    Browser fresh = runtime.createBrowser(
        "data:text/html,<html><body style='background:red'>fresh</body></html>", freshPeer,
        new BrowserListener() {
          @Override
          public void onLoadEnd(Browser browser, int httpStatusCode) {
            freshLoads.incrementAndGet();
          }
        });
    Waits.pumpUntil(runtime, "the new browser's page loaded", () -> freshLoads.get() > 0);
    Waits.awaitFrame(runtime, freshPeer, "the new browser painted", f -> isRed(f.pixel(80, 60)));
    assertAnswers(fresh, "7*6", "42");
    assertTrue(threadsOf(pid) <= threads + SPARE_THREADS, "the limit held");
    // Every queued load asks for a thread again; the log says so at doublings only.
    long refusalLines = Waits.debugLog(extractionDir).stream()
        .filter(line -> line.contains("resource thread not started")).count();
    assertTrue(refusalLines <= 16, refusalLines + " log lines for " + refusals() + " refusals");
    System.out.println("threads before the limit: " + threads + ", refused starts: " + refusals()
        + ", loads the host saw: " + slowLoads.get());

    fresh.close();
    loads.close();
    quiet.close();
  }
}
