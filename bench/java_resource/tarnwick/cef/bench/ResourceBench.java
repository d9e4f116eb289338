package tarnwick.cef.bench;

import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.Arrays;
import java.util.Locale;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ResourceResponse;
import tarnwick.cef.ScreenInfo;

/**
 * Bytes served by an application's resource handler against the same bytes read from a file URL,
 * on a real page (chromium engine), in-process: the browser loads a text/plain document of the
 * given size from https://app.localhost/ (the handler streams a file of it) and from its file URL,
 * alternating, and times each load from loadURL to onLoadEnd. Ends with {@code ratio
 * resource_mb_per_s}: served megabytes per second / file megabytes per second (medians).
 */
public final class ResourceBench {
  private static final Duration WAIT = Duration.ofSeconds(120);

  private ResourceBench() {}

  public static void main(String[] args) throws Exception {
    int megabytes = args.length > 0 ? Integer.parseInt(args[0]) : 4;
    int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 3;
    Path dist = Paths.get(System.getProperty("tavrel.dist", "."));
    if (!Files.exists(dist.resolve("chromium"), LinkOption.NOFOLLOW_LINKS)) {
      System.out.println("resource bench: " + dist + " has no 'chromium' entry; skipped");
      return;
    }
    Path file = Files.createTempFile("tavrel-resource-bench-", ".txt");
    try {
      byte[] line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.\n".getBytes();
      try (var out = Files.newOutputStream(file)) {
        for (long written = 0; written < (long) megabytes << 20; written += line.length) {
          out.write(line);
        }
      }
      double[] served = new double[rounds];
      double[] read = new double[rounds];
      Listener listener = new Listener();
      try (CefRuntime runtime = CefRuntimes.create(CefRuntime.Mode.IN_PROCESS, dist)) {
        runtime.registerResourceHandler("https", "app.localhost", request -> {
          InputStream body = Files.newInputStream(file);
          return ResourceResponse.of(200, "text/plain", body)
              .withHeader("Content-Length", Long.toString(Files.size(file)));
        });
        Browser browser = runtime.createBrowser("about:blank", new Peer(), listener);
        check(runtime.pumpUntil(() -> browser.isReady() && listener.loads > 0, WAIT), "no page");
        load(runtime, browser, listener, "https://app.localhost/warm-up.txt");
        for (int i = 0; i < rounds; i++) {
          served[i] = load(runtime, browser, listener, "https://app.localhost/big.txt?" + i);
          read[i] = load(runtime, browser, listener, file.toUri() + "?" + i);
        }
        browser.close();
      }
      double mb = Files.size(file) / 1e6;
      double servedRate = mb / median(served);
      double fileRate = mb / median(read);
      System.out.printf(Locale.ROOT, "resource bench: %.1f MB text/plain, %d rounds, in-process%n",
          mb, rounds);
      System.out.printf(Locale.ROOT, "served by the handler: median %.3f s, %.1f MB/s%n",
          median(served), servedRate);
      System.out.printf(Locale.ROOT, "file URL:              median %.3f s, %.1f MB/s%n",
          median(read), fileRate);
      System.out.printf(Locale.ROOT, "ratio resource_mb_per_s %.3f (goal >= 0.5)%n",
          servedRate / fileRate);
    } finally {
      Files.deleteIfExists(file);
    }
    System.exit(0);
  }

  private static double load(CefRuntime runtime, Browser browser, Listener listener, String url) {
    int before = listener.loads;
    long start = System.nanoTime();
    browser.loadURL(url);
    check(runtime.pumpUntil(() -> listener.loads > before, WAIT), "no load of " + url);
    check(listener.lastStatus == 200 || listener.lastStatus == 0,
        "status " + listener.lastStatus + " for " + url);
    return (System.nanoTime() - start) / 1e9;
  }

  private static double median(double[] values) {
    double[] sorted = values.clone();
    Arrays.sort(sorted);
    return sorted[sorted.length / 2];
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException(what);
    }
  }

  private static final class Listener implements BrowserListener {
    volatile int loads;
    volatile int lastStatus;

    @Override
    public void onLoadEnd(Browser browser, int status) {
      lastStatus = status;
      loads++;
    }

    @Override
    public void onLoadError(Browser browser, int code, String text, String url) {
      lastStatus = code;
      loads++;
    }
  }

  /** A 320 x 240 view whose frames are dropped. */
  private static final class Peer implements RenderHandlerPeer {
    @Override
    public Rectangle getRootScreenRect() {
      return null;
    }

    @Override
    public Rectangle getViewRect() {
      return new Rectangle(0, 0, 320, 240);
    }

    @Override
    public ScreenInfo getScreenInfo() {
      return null;
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      return null;
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {}
  }
}
