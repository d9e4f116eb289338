package tarnwick.cef.demo;

import java.awt.Dimension;
import java.awt.GraphicsEnvironment;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.locks.LockSupport;
import javax.imageio.ImageIO;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.awt.AwtKeyEvents;
import tarnwick.cef.jni.JNICef;
import tarnwick.cef.swing.BrowserComponent;

/**
 * The demo: renders a page (by default the bundled one, with an animation and a button) at
 * 1280x720 in each mode, saves a PNG, counts frames per second, clicks the button, measures how long
 * the click takes to show, and saves a second PNG ({@code --type TEXT} types into the page's text
 * field first). With {@code --window} it then shows the live page in a Swing window (a {@link
 * BrowserComponent}: mouse, wheel, keys and focus, the page's cursor, its title in the title bar).
 */
public final class Demo {
  private static final Duration READY_WAIT = Duration.ofSeconds(30);
  private static final Duration CLICK_WAIT = Duration.ofSeconds(10);

  private static final String USAGE = String.join("\n",
      "usage: demo.sh [options] [URL]",
      "  URL                 page to show (default: the bundled demo page)",
      "  --mode in|out|both  in-process, out-of-process or both (default both)",
      "  --out DIR           where the PNGs go (default: a new temporary directory)",
      "  --seconds N         how long frames are counted (default 3)",
      "  --click X,Y         where to click on a page of your own (default 100,140)",
      "  --type TEXT         then click into the page's text field, type TEXT (\\n is Enter)",
      "                      and show it in the after-PNG; on a page of your own TEXT goes",
      "                      where the click put the focus",
      "  --window            then show the live page in a window (needs a display or xvfb-run)",
      "  --window-seconds N  close the window after N seconds (default: when you close it)",
      "  --dist DIR          the build's extraction directory (default: beside tavrel.jar)");

  private Demo() {}

  /** What one mode showed. */
  record Result(CefRuntime.Mode mode, double framesPerSecond, double clickMillis, Path before,
      Path after) {}

  private static final class Options {
    String url;
    List<CefRuntime.Mode> modes =
        List.of(CefRuntime.Mode.IN_PROCESS, CefRuntime.Mode.OUT_OF_PROCESS);
    Path out;
    double seconds = 3;
    int clickX = DemoPage.BUTTON_X;
    int clickY = DemoPage.BUTTON_Y;
    String typeText;
    boolean window;
    double windowSeconds;
    Path dist;
  }

  public static void main(String[] args) {
    Options options;
    try {
      options = parse(args);
    } catch (IllegalArgumentException e) {
      System.err.println("demo: " + e.getMessage());
      System.err.println(USAGE);
      System.exit(2);
      return;
    }
    if (options == null) {
      System.out.println(USAGE);
      return;
    }
    try {
      run(options);
    } catch (Exception | LinkageError | java.awt.AWTError e) {
      // LinkageError: the native library or AWT's display support could not be loaded.
      System.err.println("demo failed: " + e);
      System.exit(1);
    }
    // Swing and the page server leave threads behind.
    System.exit(0);
  }

  private static Options parse(String[] args) {
    Options o = new Options();
    for (int i = 0; i < args.length; i++) {
      String arg = args[i];
      switch (arg) {
        case "-h":
        case "--help":
          return null;
        case "--mode":
          String mode = value(args, ++i, arg);
          switch (mode) {
            case "in":
              o.modes = List.of(CefRuntime.Mode.IN_PROCESS);
              break;
            case "out":
              o.modes = List.of(CefRuntime.Mode.OUT_OF_PROCESS);
              break;
            case "both":
              break;
            default:
              throw new IllegalArgumentException("--mode takes in, out or both, not " + mode);
          }
          break;
        case "--out":
          o.out = Paths.get(value(args, ++i, arg));
          break;
        case "--seconds":
          o.seconds = positive(value(args, ++i, arg), arg);
          break;
        case "--click":
          String[] xy = value(args, ++i, arg).split(",");
          if (xy.length != 2) {
            throw new IllegalArgumentException("--click takes X,Y");
          }
          o.clickX = (int) positive(xy[0], arg);
          o.clickY = (int) positive(xy[1], arg);
          break;
        case "--type":
          o.typeText = value(args, ++i, arg).replace("\\n", "\n");
          break;
        case "--window":
          o.window = true;
          break;
        case "--window-seconds":
          o.window = true;
          o.windowSeconds = positive(value(args, ++i, arg), arg);
          break;
        case "--dist":
          o.dist = Paths.get(value(args, ++i, arg));
          break;
        default:
          if (arg.startsWith("-") || o.url != null) {
            throw new IllegalArgumentException("unknown argument " + arg);
          }
          o.url = arg;
      }
    }
    return o;
  }

  private static String value(String[] args, int i, String option) {
    if (i >= args.length) {
      throw new IllegalArgumentException(option + " needs a value");
    }
    return args[i];
  }

  private static double positive(String text, String option) {
    try {
      double value = Double.parseDouble(text.trim());
      if (value >= 0 && !Double.isInfinite(value)) {
        return value;
      }
    } catch (NumberFormatException e) {
      // reported below
    }
    throw new IllegalArgumentException(option + " takes a number >= 0, not " + text);
  }

  private static void run(Options o) throws Exception {
    Path dist = o.dist != null ? o.dist.toAbsolutePath() : JNICef.distDirectory();
    if (o.dist != null) {
      System.setProperty("tavrel.dist", dist.toString());
    }
    boolean chromium = Files.exists(dist.resolve("chromium"), LinkOption.NOFOLLOW_LINKS);
    if (!chromium) {
      System.out.println("note: " + dist + " has no 'chromium' entry: the synthetic engine paints a"
          + " test pattern instead of the page");
    }
    if (o.window && GraphicsEnvironment.isHeadless()) {
      throw new IllegalStateException("--window needs a display: set DISPLAY or run under xvfb-run");
    }
    Path out = o.out != null ? Files.createDirectories(o.out)
                             : Files.createTempDirectory("tavrel-demo-");
    System.out.println("PNGs go to " + out.toAbsolutePath());
    try (DemoPage page = DemoPage.start()) {
      String url = o.url != null ? o.url : page.url();
      // Only a real engine shows the bundled page's button; otherwise it is clicked blind.
      boolean ownPage = o.url == null && chromium;
      System.out.println("page: " + url);
      List<Result> results = new ArrayList<>();
      for (CefRuntime.Mode mode : o.modes) {
        results.add(runMode(mode, dist, url, ownPage, o, out));
      }
      System.out.println();
      System.out.printf(Locale.ROOT, "%-16s %12s %16s%n", "mode", "frames/s", "click to frame");
      for (Result r : results) {
        System.out.printf(Locale.ROOT, "%-16s %12.1f %16s%n", r.mode(), r.framesPerSecond(),
            Double.isNaN(r.clickMillis()) ? "n/a"
                                          : String.format(Locale.ROOT, "%.1f ms", r.clickMillis()));
      }
      if (ownPage) {
        printRawScreencast(dist, url, o.seconds);
      }
      if (o.window) {
        showWindow(o.modes.get(0), dist, url, o.windowSeconds);
      }
    }
  }

  // The limit beside the figures: the same page through Chromium's own screencast, when the build
  // has the tool that reads it.
  private static void printRawScreencast(Path dist, String url, double seconds) {
    RawScreencast.Figures raw = RawScreencast.measure(dist, url, seconds, 5);
    System.out.printf(Locale.ROOT, "%-16s %12s %16s%n", "raw screencast",
        raw == null ? "n/a" : String.format(Locale.ROOT, "%.1f", raw.framesPerSecond()),
        raw == null || Double.isNaN(raw.clickMillis())
            ? "n/a"
            : String.format(Locale.ROOT, "%.1f ms", raw.clickMillis()));
  }

  private static Result runMode(CefRuntime.Mode mode, Path dist, String url, boolean ownPage,
      Options o, Path out) throws IOException {
    System.out.println();
    System.out.println(mode + ":");
    FramePeer peer = new FramePeer(DemoPage.WIDTH, DemoPage.HEIGHT);
    try (CefRuntime runtime = CefRuntimes.create(mode, dist)) {
      Browser browser = runtime.createBrowser(url, peer);
      require(runtime.pumpUntil(browser::isReady, READY_WAIT), "the browser did not get ready");
      if (ownPage) {
        require(runtime.pumpUntil(() -> FramePeer.near(peer.pixel(o.clickX, o.clickY),
                                      DemoPage.BUTTON_RGB, DemoPage.TOLERANCE), READY_WAIT),
            "the page's button did not show");
      } else {
        require(runtime.pumpUntil(() -> peer.frames() > 0, READY_WAIT), "no frame arrived");
        idle(runtime, Duration.ofSeconds(1)); // let the page settle
      }
      Path before = save(peer, out, mode, "before");

      long startFrames = peer.frames();
      long start = System.nanoTime();
      idle(runtime, Duration.ofMillis((long) (o.seconds * 1000)));
      double fps = (peer.frames() - startFrames) * 1e9 / (System.nanoTime() - start);
      System.out.printf(Locale.ROOT, "  %.1f frames/s at %dx%d over %.1f s%n", fps, peer.width(),
          peer.height(), o.seconds);

      double clickMillis = Double.NaN;
      if (ownPage) {
        peer.watch(o.clickX, o.clickY, DemoPage.CLICKED_RGB, DemoPage.TOLERANCE);
      }
      browser.sendMouseMoveEvent(o.clickX, o.clickY, false);
      long clicked = System.nanoTime();
      browser.sendMouseClickEvent(o.clickX, o.clickY, false, 1);
      browser.sendMouseClickEvent(o.clickX, o.clickY, true, 1);
      if (ownPage) {
        require(runtime.pumpUntil(() -> peer.matchedAt() != 0, CLICK_WAIT),
            "the click did not show within " + CLICK_WAIT.toSeconds() + " s");
        clickMillis = (peer.matchedAt() - clicked) / 1e6;
        System.out.printf(Locale.ROOT, "  clicked the button: it changed colour %.1f ms later%n",
            clickMillis);
      } else {
        idle(runtime, Duration.ofSeconds(1));
        System.out.println("  clicked at " + o.clickX + "," + o.clickY);
      }
      if (o.typeText != null) {
        typeText(runtime, browser, peer, ownPage, o.typeText);
      }
      Path after = save(peer, out, mode, "after");
      browser.close();
      return new Result(mode, fps, clickMillis, before, after);
    }
  }

  /**
   * Gives the browser the keyboard focus, clicks into the bundled page's text field (on a page of
   * your own the earlier click chose where the focus is) and types {@code text}. On the bundled page
   * it waits until the field holds all of it.
   */
  private static void typeText(CefRuntime runtime, Browser browser, FramePeer peer,
      boolean ownPage, String text) {
    browser.setFocus(true);
    if (ownPage) {
      browser.sendMouseMoveEvent(DemoPage.TEXT_X, DemoPage.TEXT_Y, false);
      browser.sendMouseClickEvent(DemoPage.TEXT_X, DemoPage.TEXT_Y, false, 1);
      browser.sendMouseClickEvent(DemoPage.TEXT_X, DemoPage.TEXT_Y, true, 1);
    }
    for (KeyEvent event : KeyEvent.typing(text)) {
      browser.sendKeyEvent(event);
    }
    int expected = Math.min(fieldLength(text), DemoPage.TYPED_BAR_MAX);
    if (ownPage && expected > 0) {
      require(runtime.pumpUntil(() -> typedBarLength(peer) == expected, CLICK_WAIT),
          "the field did not get the typed text within " + CLICK_WAIT.toSeconds() + " s");
      idle(runtime, Duration.ofMillis(200)); // the text itself is painted with the bar
    } else {
      idle(runtime, Duration.ofSeconds(1));
    }
    System.out.println("  typed \"" + text.replace("\n", "\\n") + "\"");
  }

  // The length of the one-line field's value after typing `text` into it empty; 0 when a Tab
  // takes the focus elsewhere.
  private static int fieldLength(String text) {
    int length = 0;
    for (char c : text.toCharArray()) {
      if (c == '\t') {
        return 0;
      } else if (c == '\b') {
        length = Math.max(0, length - 1);
      } else if (c != '\n' && c != '\r') {
        length++;
      }
    }
    return length;
  }

  // The bundled page's bar under its text field, in characters.
  private static int typedBarLength(FramePeer peer) {
    int x = DemoPage.TEXT_LEFT;
    while (x < DemoPage.TEXT_LEFT + DemoPage.TEXT_WIDTH
        && FramePeer.near(peer.pixel(x, DemoPage.TYPED_BAR_Y), DemoPage.TYPED_BAR_RGB,
            DemoPage.TOLERANCE)) {
      x++;
    }
    return Math.round((x - DemoPage.TEXT_LEFT) / (float) DemoPage.TYPED_BAR_UNIT);
  }

  private static Path save(FramePeer peer, Path out, CefRuntime.Mode mode, String name)
      throws IOException {
    BufferedImage image = peer.snapshot();
    Path file = out.resolve(mode + "-" + name + ".png");
    ImageIO.write(image, "png", file.toFile());
    System.out.println("  saved " + file.toAbsolutePath());
    return file;
  }

  // Pumps for `time`, so in-process frames keep coming.
  private static void idle(CefRuntime runtime, Duration time) {
    runtime.pumpUntil(() -> false, time);
  }

  private static void require(boolean condition, String failure) {
    if (!condition) {
      throw new IllegalStateException(failure);
    }
  }

  // ---- The live window ----

  /**
   * Shows the page in a window until it is closed (or `seconds` pass): a BrowserComponent, whose
   * title the window shows. The calling thread drives the runtime; the component hands its calls
   * over to it.
   */
  private static void showWindow(CefRuntime.Mode mode, Path dist, String url, double seconds)
      throws Exception {
    AtomicBoolean open = new AtomicBoolean(true);
    try (CefRuntime runtime = CefRuntimes.create(mode, dist)) {
      JFrame[] frame = new JFrame[1];
      BrowserComponent[] view = new BrowserComponent[1];
      SwingUtilities.invokeAndWait(() -> {
        String suffix = " - tavrel demo (" + mode + ")";
        frame[0] = new JFrame("tavrel demo (" + mode + ")");
        frame[0].setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
        frame[0].addWindowListener(new WindowAdapter() {
          @Override
          public void windowClosed(WindowEvent e) {
            open.set(false);
          }
        });
        view[0] = new BrowserComponent(runtime, url);
        view[0].setPreferredSize(new Dimension(DemoPage.WIDTH, DemoPage.HEIGHT));
        view[0].addPropertyChangeListener(BrowserComponent.TITLE,
            e -> frame[0].setTitle(view[0].getTitle() + suffix));
        frame[0].add(view[0]);
        frame[0].pack();
        frame[0].setVisible(true);
        view[0].requestFocusInWindow();
      });
      System.out.println();
      System.out.println("window open (" + mode + "); close it to end the demo");
      long end = seconds > 0 ? System.nanoTime() + (long) (seconds * 1e9) : Long.MAX_VALUE;
      while (open.get() && System.nanoTime() < end) {
        runtime.pump();
        LockSupport.parkNanos(500_000);
      }
      SwingUtilities.invokeAndWait(() -> {
        view[0].close();
        frame[0].dispose();
      });
      runtime.pump(); // runs the close
    }
  }
}
