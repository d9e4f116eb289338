package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.function.BooleanSupplier;
import java.util.stream.Stream;

/**
 * CEF started by the test thread in a fresh extraction directory of its own (no "chromium" entry, so
 * the synthetic engine paints), whose name has non-ASCII characters; and its debug.log.
 */
final class TestRuntime {
  static final long WAIT_MILLIS = 10_000;

  final Path directory;

  private TestRuntime(Path directory) {
    this.directory = directory;
  }

  static TestRuntime start() throws IOException {
    CheckedVm.require();
    Path directory = Files.createTempDirectory("tavrel-jni-äöü-日本-\uD83D\uDE00-");
    Runtime.getRuntime().addShutdownHook(new Thread(() -> deleteTree(directory)));
    Files.createDirectories(directory.resolve("locales"));
    assertTrue(JNICef.initialize(directory), "CEF did not start in " + directory);
    return new TestRuntime(directory);
  }

  /** Pumps the message loop until {@code done} holds; fails after {@link #WAIT_MILLIS}. */
  static void pumpUntil(String what, BooleanSupplier done) {
    long deadline = System.nanoTime() + WAIT_MILLIS * 1_000_000;
    while (true) {
      JNICef.pumpLoop();
      if (done.getAsBoolean()) {
        return;
      }
      if (System.nanoTime() > deadline) {
        fail("timed out waiting for " + what);
      }
      try {
        Thread.sleep(1);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
        fail("interrupted waiting for " + what);
      }
    }
  }

  private static void deleteTree(Path root) {
    try (Stream<Path> paths = Files.walk(root)) {
      paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
    } catch (IOException | UncheckedIOException e) {
      // best effort: a temporary directory left behind does no harm
    }
  }

  List<String> logLines() throws IOException {
    return Files.readAllLines(directory.resolve("debug.log"), StandardCharsets.UTF_8);
  }

  /** Lines of the given severity whose message is exactly {@code message}. */
  long count(String severity, String message) throws IOException {
    String suffix = "] " + message;
    return logLines().stream()
        .filter(line -> line.contains(":" + severity + ":") && line.endsWith(suffix))
        .count();
  }
}
