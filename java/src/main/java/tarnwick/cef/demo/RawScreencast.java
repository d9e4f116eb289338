package tarnwick.cef.demo;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;

/**
 * Chromium's own screencast of a page, read straight off its DevTools pipe by the build's
 * {@code chromium_raw_screencast} tool: the limit the demo and the Java benchmark print beside
 * their own figures, measured on their page in their run.
 */
public final class RawScreencast {
  /** Frames per second, and the median click-to-frame latency (NaN when no click showed). */
  public record Figures(double framesPerSecond, double clickMillis) {}

  private RawScreencast() {}

  /**
   * The tool: the system property {@code tavrel.rawScreencast}, else
   * {@code <dist>/../bench/chromium_raw_screencast} of a build tree; null when there is none.
   */
  public static Path tool(Path dist) {
    String configured = System.getProperty("tavrel.rawScreencast");
    Path tool = configured != null ? Paths.get(configured)
                                   : dist.toAbsolutePath().getParent().resolve(
                                       "bench/chromium_raw_screencast");
    return Files.isExecutable(tool) ? tool : null;
  }

  /**
   * Measures the demo page at {@code url} for {@code seconds}, then {@code clicks} clicks on its
   * button; null when the tool is missing or reports nothing.
   */
  public static Figures measure(Path dist, String url, double seconds, int clicks) {
    Path tool = tool(dist);
    if (tool == null) {
      return null;
    }
    List<String> command = new ArrayList<>(List.of(tool.toString(), url,
        "--seconds", String.format(Locale.ROOT, "%.3f", seconds),
        "--clicks", Integer.toString(clicks),
        "--size", DemoPage.WIDTH + "x" + DemoPage.HEIGHT,
        "--button", String.format(Locale.ROOT, "%d,%d,%06X,%06X", DemoPage.BUTTON_X,
            DemoPage.BUTTON_Y, DemoPage.BUTTON_RGB, DemoPage.CLICKED_RGB),
        "--dist", dist.toAbsolutePath().toString()));
    try {
      Process process = new ProcessBuilder(command)
                            .redirectError(ProcessBuilder.Redirect.DISCARD)
                            .start();
      process.getOutputStream().close();
      double fps = Double.NaN;
      double click = Double.NaN;
      try (BufferedReader out = new BufferedReader(
               new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
        for (String line; (line = out.readLine()) != null;) {
          String[] words = line.trim().split("\\s+");
          if (words.length == 2 && words[0].equals("raw_screencast_fps")) {
            fps = parse(words[1]);
          } else if (words.length == 2 && words[0].equals("raw_screencast_click_ms")) {
            click = parse(words[1]);
          }
        }
      }
      if (!process.waitFor(60, TimeUnit.SECONDS)) {
        process.destroyForcibly();
      }
      return Double.isNaN(fps) ? null : new Figures(fps, click);
    } catch (IOException e) {
      return null;
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return null;
    }
  }

  private static double parse(String text) {
    try {
      return Double.parseDouble(text);
    } catch (NumberFormatException e) {
      return Double.NaN;
    }
  }
}
