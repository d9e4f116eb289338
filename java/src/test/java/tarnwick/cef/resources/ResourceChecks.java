package tarnwick.cef.resources;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.ResourceResponse;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Resource handlers on the synthetic engine, in both modes (the subclasses), which loads a registered URL through its
 * handler in pieces and shows "resource <status> <MIME type> <bytes> <fnv1a32>" as its title
 * (cef-standin/src/engine/SyntheticEngine.h).
 */
abstract class ResourceChecks {
  abstract CefRuntime.Mode mode();

  @TempDir Path extractionDir;
  private CefRuntime runtime;
  private final CountDownLatch slowRelease = new CountDownLatch(1);
  private final CountDownLatch lateEntered = new CountDownLatch(1);
  private final CountDownLatch lateRelease = new CountDownLatch(1);
  private final CountDownLatch lateBodyClosed = new CountDownLatch(1);

  @BeforeEach
  void start() throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    runtime = CefRuntimes.create(mode(), extractionDir);
    // Before any browser exists.
    runtime.registerResourceHandler("https", "app.localhost", request -> {
      switch (request.path()) {
        case "/page":
          return ResourceResponse.of(200, "text/html",
              "h\u00e9llo".getBytes(StandardCharsets.UTF_8));
        case "/big":
          return ResourceResponse.of(200, "application/octet-stream", new CountingStream(50 << 20));
        case "/throw":
          throw new IllegalStateException("no such thing here");
        case "/late":
          // Answers only once its browser has closed (the load canceled meanwhile).
          lateEntered.countDown();
          lateRelease.await(120, TimeUnit.SECONDS);
          return ResourceResponse.of(200, "text/plain", new CountingStream(1 << 20) {
            @Override
            public void close() {
              lateBodyClosed.countDown();
            }
          });
        case "/slow":
          slowRelease.await(120, TimeUnit.SECONDS); // released by the test, or at its end
          return ResourceResponse.of(201, "text/plain", new byte[] {1});
        default:
          return null;
      }
    });
  }

  @AfterEach
  void stop() {
    slowRelease.countDown();
    lateRelease.countDown();
    runtime.close();
  }

  /** Records titles. */
  static final class Titles implements BrowserListener {
    final List<String> titles = new CopyOnWriteArrayList<>();

    @Override
    public void onTitleChange(Browser browser, String title) {
      titles.add(title);
    }

    boolean saw(String prefix) {
      return titles.stream().anyMatch(t -> t.startsWith(prefix));
    }
  }

  private Titles open(String url) {
    Titles titles = new Titles();
    runtime.createBrowser(url, new TestPeer(16, 16), titles);
    return titles;
  }

  private static String fnv(byte[] bytes) {
    int hash = 0x811C9DC5;
    for (byte b : bytes) {
      hash ^= b & 0xFF;
      hash *= 0x01000193;
    }
    return String.format("%08x", hash);
  }

  @Test
  void handlersAnswerStatusTypeAndBodyAndFailuresBecome404And500() {
    Titles page = open("https://app.localhost/page");
    byte[] hello = "h\u00e9llo".getBytes(StandardCharsets.UTF_8);
    pumpUntil(runtime, "the page", () -> page.saw("resource "));
    assertEquals("resource 200 text/html 6 " + fnv(hello), page.titles.get(page.titles.size() - 1));

    Titles missing = open("https://app.localhost/nothing");
    pumpUntil(runtime, "the 404", () -> missing.saw("resource 404 text/plain"));
    Titles failing = open("https://app.localhost/throw");
    pumpUntil(runtime, "the 500", () -> failing.saw("resource 500 text/plain"));

    // Registered after browsers exist; an unregistered host is not served.
    runtime.registerResourceHandler("https", "other.localhost",
        request -> ResourceResponse.of(200, "text/css", new byte[] {'x'}).withHeader("A", "b"));
    Titles later = open("https://other.localhost/x.css");
    pumpUntil(runtime, "the later handler", () -> later.saw("resource 200 text/css 1 "));
  }

  // What a 50 MB body may add to the process's peak resident size.
  static final long MAX_BODY_GROWTH_KIB = 40 << 10;

  @Test
  void aLargeBodyStreamsAndASlowHandlerBlocksNoOtherBrowser() {
    Titles slow = open("https://app.localhost/slow");
    Titles big = open("https://app.localhost/big");
    long before = peakRssKiB();
    // Fifty megabytes through the program's protocol take seconds in a sanitizer build.
    if (!runtime.pumpUntil(() -> big.saw("resource 200 "), Duration.ofSeconds(90))) {
      fail("timed out waiting for the 50 MB body");
    }
    String title = big.titles.get(big.titles.size() - 1);
    assertTrue(title.startsWith("resource 200 application/octet-stream " + (50 << 20) + " "),
        title);
    long after = peakRssKiB();
    System.out.printf("50 MB body: peak RSS %d KiB before, %d KiB after%n", before, after);
    // Streamed, not held: the body passes in pieces, so the process's peak grows by less than it
    // (the test JVM's heap is capped well below it, see java/CMakeLists.txt).
    if (before > 0 && !Waits.SANITIZER.equals("address")) {
      assertTrue(after - before < MAX_BODY_GROWTH_KIB, "peak RSS grew by " + (after - before)
          + " KiB for a body of " + (50 << 10) + " KiB");
    }
    assertTrue(!slow.saw("resource "), "the slow handler has not answered yet");
    slowRelease.countDown();
    pumpUntil(runtime, "the slow page", () -> slow.saw("resource 201 text/plain 1 "));
  }

  @Test
  void aBodyMadeAfterItsLoadWasCanceledIsClosed() throws Exception {
    Browser browser = runtime.createBrowser(
        "https://app.localhost/late", new TestPeer(16, 16), new BrowserListener() {});
    pumpUntil(runtime, "the handler called", () -> lateEntered.getCount() == 0);
    // The load is canceled while the handler still makes its answer.
    browser.close();
    runtime.pumpUntil(() -> false, Duration.ofMillis(300));
    lateRelease.countDown();
    pumpUntil(runtime, "the late body closed", () -> lateBodyClosed.getCount() == 0);
  }

  private static long peakRssKiB() {
    try {
      for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
        if (line.startsWith("VmHWM:")) {
          return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
      }
    } catch (Exception e) {
      // not Linux: no figure
    }
    return -1;
  }

  /** `size` bytes of a counter pattern, made as they are read. */
  static class CountingStream extends InputStream {
    private long left;
    private long position;

    CountingStream(long size) {
      left = size;
    }

    @Override
    public int read() {
      if (left == 0) {
        return -1;
      }
      left--;
      return (int) (position++ & 0xFF);
    }

    @Override
    public int read(byte[] b, int off, int len) {
      if (left == 0) {
        return -1;
      }
      int n = (int) Math.min(len, left);
      for (int i = 0; i < n; i++) {
        b[off + i] = (byte) (position++ & 0xFF);
      }
      left -= n;
      return n;
    }
  }
}
