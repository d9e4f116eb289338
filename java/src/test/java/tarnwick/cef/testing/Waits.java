package tarnwick.cef.testing;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.List;
import java.util.function.BooleanSupplier;
import java.util.function.Predicate;
import tarnwick.cef.CefRuntime;

/** Bounded waits and the build's directories for tests of both modes. */
public final class Waits {
  /**
   * The sanitizer of the build under test ("address", "thread"; java/CMakeLists.txt sets
   * TAVREL_TEST_SANITIZER), empty for an ordinary build. A sanitized Debug build runs several times
   * slower, and AddressSanitizer keeps freed memory in quarantine, so a process's peak size says
   * nothing about what the code holds.
   */
  public static final String SANITIZER =
      System.getenv().getOrDefault("TAVREL_TEST_SANITIZER", "");
  public static final Duration WAIT = Duration.ofSeconds(SANITIZER.isEmpty() ? 15 : 45);

  private Waits() {}

  /** The extraction directory of the build (tavrel-standalone, libtavrel, tavrel-helper). */
  public static Path dist() {
    String dist = System.getProperty("tavrel.dist");
    if (dist == null) {
      fail("-Dtavrel.dist is not set");
    }
    return Paths.get(dist);
  }

  /** {@code bound} on a time a test measures, four times as long in a sanitized build. */
  public static Duration timeBound(Duration bound) {
    return SANITIZER.isEmpty() ? bound : bound.multipliedBy(4);
  }

  /** Pumps {@code runtime} until the latest frame of {@code peer} satisfies {@code expected}. */
  public static TestPeer.Frame awaitFrame(
      CefRuntime runtime, TestPeer peer, String what, Predicate<TestPeer.Frame> expected) {
    boolean done = runtime.pumpUntil(() -> {
      TestPeer.Frame frame = peer.latest();
      return frame != null && expected.test(frame);
    }, WAIT);
    if (!done) {
      TestPeer.Frame last = peer.latest();
      fail("timed out waiting for a frame: " + what + "; last frame "
          + (last == null ? "none" : last.width() + "x" + last.height() + " #" + last.number()));
    }
    return peer.latest();
  }

  /** Pumps {@code runtime} until {@code done}; fails after {@link #WAIT}. */
  public static void pumpUntil(CefRuntime runtime, String what, BooleanSupplier done) {
    if (!runtime.pumpUntil(done, WAIT)) {
      fail("timed out waiting for " + what);
    }
  }

  /** Waits (without pumping) until {@code done}; fails after {@link #WAIT}. */
  public static void until(String what, BooleanSupplier done) {
    long deadline = System.nanoTime() + WAIT.toNanos();
    while (!done.getAsBoolean()) {
      if (System.nanoTime() > deadline) {
        fail("timed out waiting for " + what);
      }
      try {
        Thread.sleep(5);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
        fail("interrupted waiting for " + what);
      }
    }
  }

  /** The lines of {@code dir}/debug.log (empty when there is none yet). */
  public static List<String> debugLog(Path dir) {
    Path log = dir.resolve("debug.log");
    try {
      return Files.exists(log) ? Files.readAllLines(log, StandardCharsets.UTF_8) : List.of();
    } catch (IOException e) {
      throw new java.io.UncheckedIOException(e);
    }
  }

  /** Whether some line of {@code dir}/debug.log contains {@code text}. */
  public static boolean logContains(Path dir, String text) {
    return debugLog(dir).stream().anyMatch(line -> line.contains(text));
  }
}
