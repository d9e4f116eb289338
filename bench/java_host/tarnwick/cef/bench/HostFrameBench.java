package tarnwick.cef.bench;

import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.demo.DemoPage;
import tarnwick.cef.demo.FramePeer;
import tarnwick.cef.demo.RawScreencast;

/**
 * Frames per second and click-to-frame latency of an animated page at 1280x720 through the Java
 * API, in-process and out-of-process, with the chromium engine of the extraction directory, beside
 * Chromium's own screencast of the same page (RawScreencast). Prints figures, never fails on them,
 * and ends with the lines {@code ratio java_in_process_fps} and {@code ratio
 * java_out_of_process_fps}: the mode's frames/s over the raw screencast's (goal >= 0.9).
 *
 * <p>Usage: HostFrameBench [seconds of frame counting, default 5] [clicks, default 15]
 */
public final class HostFrameBench {
  private static final Duration WAIT = Duration.ofSeconds(30);

  private HostFrameBench() {}

  public static void main(String[] args) throws Exception {
    double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 5;
    int clicks = args.length > 1 ? Integer.parseInt(args[1]) : 15;
    Path dist = Paths.get(System.getProperty("tavrel.dist", "."));
    if (!Files.exists(dist.resolve("chromium"), LinkOption.NOFOLLOW_LINKS)) {
      System.out.println("java host bench: " + dist + " has no 'chromium' entry; skipped");
      return;
    }
    System.out.printf(Locale.ROOT,
        "java host bench: animated page %dx%d, frames counted for %.1f s, %d clicks%n",
        DemoPage.WIDTH, DemoPage.HEIGHT, seconds, clicks);
    System.out.printf(Locale.ROOT, "%-16s %10s %12s %12s %12s %12s%n", "mode", "frames/s",
        "us/frame", "click min", "click median", "click max");
    double inProcess = Double.NaN;
    double outOfProcess = Double.NaN;
    try (DemoPage page = DemoPage.start()) {
      for (CefRuntime.Mode mode : CefRuntime.Mode.values()) {
        try {
          double fps = measure(mode, dist, page.url(), seconds, clicks);
          if (mode == CefRuntime.Mode.IN_PROCESS) {
            inProcess = fps;
          } else {
            outOfProcess = fps;
          }
        } catch (RuntimeException e) {
          System.out.printf(Locale.ROOT, "%-16s failed: %s%n", mode, e);
        }
      }
      RawScreencast.Figures raw = RawScreencast.measure(dist, page.url(), seconds, clicks);
      double rawFps = raw == null ? Double.NaN : raw.framesPerSecond();
      if (raw == null) {
        System.out.println("raw screencast: n/a (no chromium_raw_screencast in the build)");
      } else {
        System.out.printf(Locale.ROOT, "%-16s %10.1f %12.0f %12s %12s %12s%n", "raw screencast",
            rawFps, rawFps > 0 ? 1e6 / rawFps : Double.NaN, "", String.format(Locale.ROOT,
                "%.1f ms", raw.clickMillis()), "");
      }
      ratio("java_in_process_fps", inProcess / rawFps, ">=", 0.9);
      ratio("java_out_of_process_fps", outOfProcess / rawFps, ">=", 0.9);
    }
    System.exit(0);
  }

  private static void ratio(String name, double value, String op, double goal) {
    System.out.printf(Locale.ROOT, "ratio %s %.3f (goal %s %s)%n", name, value, op, goal);
  }

  /** Prints the mode's figures and returns its frames per second. */
  private static double measure(CefRuntime.Mode mode, Path dist, String url, double seconds,
      int clicks) {
    FramePeer peer = new FramePeer(DemoPage.WIDTH, DemoPage.HEIGHT);
    try (CefRuntime runtime = CefRuntimes.create(mode, dist)) {
      Browser browser = runtime.createBrowser(url, peer);
      check(runtime.pumpUntil(browser::isReady, WAIT), "browser not ready");
      check(runtime.pumpUntil(() -> FramePeer.near(peer.pixel(DemoPage.BUTTON_X,
                DemoPage.BUTTON_Y), DemoPage.BUTTON_RGB, DemoPage.TOLERANCE), WAIT),
          "page did not show");
      runtime.pumpUntil(() -> false, Duration.ofSeconds(1)); // warm up

      long frames0 = peer.frames();
      long start = System.nanoTime();
      runtime.pumpUntil(() -> false, Duration.ofMillis((long) (seconds * 1000)));
      long frames = peer.frames() - frames0;
      double elapsed = (System.nanoTime() - start) / 1e9;
      double fps = frames / elapsed;

      List<Double> latencies = new ArrayList<>();
      browser.sendMouseMoveEvent(DemoPage.BUTTON_X, DemoPage.BUTTON_Y, false);
      for (int i = 0; i < clicks; i++) {
        // The button toggles on each click.
        int expected = i % 2 == 0 ? DemoPage.CLICKED_RGB : DemoPage.BUTTON_RGB;
        peer.watch(DemoPage.BUTTON_X, DemoPage.BUTTON_Y, expected, DemoPage.TOLERANCE);
        long clicked = System.nanoTime();
        browser.sendMouseClickEvent(DemoPage.BUTTON_X, DemoPage.BUTTON_Y, false, 1);
        browser.sendMouseClickEvent(DemoPage.BUTTON_X, DemoPage.BUTTON_Y, true, 1);
        if (!runtime.pumpUntil(() -> peer.matchedAt() != 0, Duration.ofSeconds(5))) {
          break;
        }
        latencies.add((peer.matchedAt() - clicked) / 1e6);
        runtime.pumpUntil(() -> false, Duration.ofMillis(100)); // spacing: no double click
      }
      double[] sorted = latencies.stream().mapToDouble(Double::doubleValue).sorted().toArray();
      System.out.printf(Locale.ROOT, "%-16s %10.1f %12.0f %12s %12s %12s%s%n", mode, fps,
          frames > 0 ? elapsed * 1e6 / frames : Double.NaN, ms(sorted, 0.0), ms(sorted, 0.5),
          ms(sorted, 1.0),
          sorted.length < clicks ? "  (" + sorted.length + " of " + clicks + " clicks showed)" : "");
      browser.close();
      return fps;
    }
  }

  private static String ms(double[] sorted, double quantile) {
    if (sorted.length == 0) {
      return "n/a";
    }
    int index = (int) Math.round(quantile * (sorted.length - 1));
    return String.format(Locale.ROOT, "%.1f ms", sorted[index]);
  }

  private static void check(boolean condition, String failure) {
    if (!condition) {
      throw new IllegalStateException(failure);
    }
  }
}
