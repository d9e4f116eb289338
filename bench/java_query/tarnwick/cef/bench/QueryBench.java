package tarnwick.cef.bench;

import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.Locale;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.Point;
import tarnwick.cef.QueryCallback;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * Page-to-Java round trips on a real page (chromium engine), in both modes. A query round trip: the
 * page calls window.cefQuery, Java answers at once, the page's onSuccess sends the next (a chain,
 * timed in the page). Beside it, the round trip a page had before queries existed, on the same
 * page in the same run: the page sets its title, Java hears onTitleChange and answers with
 * executeJavaScript, which sets the next title (timed in Java). Prints both per mode and ends with
 * {@code ratio query_round_trip}: query round trip / title-and-script round trip, the larger of the
 * two modes' figures.
 */
public final class QueryBench {
  private static final Duration WAIT = Duration.ofSeconds(60);
  private static final String PAGE = "data:text/html,<title>t0</title><p>bench</p>";

  private QueryBench() {}

  public static void main(String[] args) throws Exception {
    int count = args.length > 0 ? Integer.parseInt(args[0]) : 300;
    Path dist = Paths.get(System.getProperty("tavrel.dist", "."));
    if (!Files.exists(dist.resolve("chromium"), LinkOption.NOFOLLOW_LINKS)) {
      System.out.println("query bench: " + dist + " has no 'chromium' entry; skipped");
      return;
    }
    System.out.printf(Locale.ROOT, "query bench: %d round trips each, chromium engine%n", count);
    double worst = Double.NaN;
    for (CefRuntime.Mode mode : CefRuntime.Mode.values()) {
      double query = Double.NaN;
      double title = Double.NaN;
      try {
        double[] figures = measure(mode, dist, count);
        query = figures[0];
        title = figures[1];
        System.out.printf(Locale.ROOT,
            "%-16s query round trip %.3f ms, title + executeJavaScript round trip %.3f ms%n",
            mode, query, title);
      } catch (RuntimeException e) {
        System.out.printf(Locale.ROOT, "%-16s failed: %s%n", mode, e);
      }
      double ratio = query / title;
      System.out.printf(Locale.ROOT, "%-16s query / title + script: %.3f%n", mode, ratio);
      worst = Double.isNaN(worst) || ratio > worst || Double.isNaN(ratio) ? ratio : worst;
    }
    System.out.printf(Locale.ROOT, "ratio query_round_trip %.3f (goal <= 1)%n", worst);
    System.exit(0);
  }

  /** Benchmark listener: answers "ping" at once, keeps "done:<ms>", drives the title chain. */
  private static final class Listener implements BrowserListener {
    volatile double queryMillis = Double.NaN;
    volatile int loads;
    volatile int titleTarget = -1;
    volatile long titleStart;
    volatile long titleEnd;

    @Override
    public void onLoadEnd(Browser browser, int status) {
      loads++;
    }

    @Override
    public boolean onQuery(Browser browser, long id, String request, boolean persistent,
        QueryCallback callback) {
      if (request.startsWith("done:")) {
        queryMillis = Double.parseDouble(request.substring(5));
      }
      callback.success("pong");
      return true;
    }

    @Override
    public void onTitleChange(Browser browser, String title) {
      if (titleTarget < 0 || !title.startsWith("s")) {
        return;
      }
      int n = Integer.parseInt(title.substring(1));
      if (n >= titleTarget) {
        titleEnd = System.nanoTime();
        return;
      }
      browser.executeJavaScript("document.title = 's" + (n + 1) + "'", "", 0);
    }
  }

  private static double[] measure(CefRuntime.Mode mode, Path dist, int count) {
    Listener listener = new Listener();
    try (CefRuntime runtime = CefRuntimes.create(mode, dist)) {
      Browser browser = runtime.createBrowser(PAGE, new Peer(), listener);
      check(runtime.pumpUntil(() -> browser.isReady() && listener.loads > 0, WAIT), "no page");
      browser.executeJavaScript("{ let n = 0; const t0 = performance.now();\n"
          + "const next = () => cefQuery({request: 'ping', onSuccess: () => {\n"
          + "  if (++n < " + count + ") next();\n"
          + "  else cefQuery({request: 'done:' + (performance.now() - t0)});\n"
          + "}});\nnext(); }", "", 0);
      check(runtime.pumpUntil(() -> !Double.isNaN(listener.queryMillis), WAIT), "no queries");
      listener.titleTarget = count;
      listener.titleStart = System.nanoTime();
      browser.executeJavaScript("document.title = 's0'", "", 0);
      check(runtime.pumpUntil(() -> listener.titleEnd != 0, WAIT), "no titles");
      browser.close();
      return new double[] {listener.queryMillis / count,
          (listener.titleEnd - listener.titleStart) / 1e6 / count};
    }
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      throw new IllegalStateException(what);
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
