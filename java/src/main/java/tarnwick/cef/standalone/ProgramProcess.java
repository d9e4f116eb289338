package tarnwick.cef.standalone;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * Starting and ending the tavrel-standalone process and cleaning up after it. Stateless; every
 * method may run on any thread and waits for at most the bound it names.
 */
final class ProgramProcess {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");
  private static final Duration EXIT_WAIT = Duration.ofSeconds(10);

  private ProgramProcess() {}

  /** Starts {@code program} with the extraction directory as its argument; standard error piped. */
  static Process launch(Path program, Path extractionDir) throws IOException {
    ProcessBuilder builder = new ProcessBuilder(program.toString(), extractionDir.toString());
    builder.redirectError(ProcessBuilder.Redirect.PIPE);
    return builder.start();
  }

  /** Waits for the program to exit; ends it when it does not within ten seconds. */
  static void awaitExit(Process process) {
    try {
      if (process.waitFor(EXIT_WAIT.toMillis(), TimeUnit.MILLISECONDS)) {
        return;
      }
      LOG.log(System.Logger.Level.WARNING,
          "tavrel-standalone did not exit within " + EXIT_WAIT.toSeconds() + " s; ending it");
      process.destroy();
      if (!process.waitFor(5, TimeUnit.SECONDS)) {
        process.destroyForcibly();
        process.waitFor(5, TimeUnit.SECONDS);
      }
    } catch (InterruptedException e) {
      process.destroyForcibly();
      Thread.currentThread().interrupt();
    }
  }

  // The program's sub-processes end with it; any still alive after a grace period are ended here so
  // that no browser process outlives its host.
  static void reapLingering(List<ProcessHandle> descendants) {
    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    for (ProcessHandle p : descendants) {
      while (p.isAlive() && System.nanoTime() < deadline) {
        sleepQuietly(20);
      }
      if (p.isAlive()) {
        LOG.log(System.Logger.Level.WARNING,
            "sub-process " + p.pid() + " of tavrel-standalone outlived it; ending it");
        p.destroyForcibly();
      }
    }
  }

  private static void sleepQuietly(long millis) {
    try {
      Thread.sleep(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  /** Deletes {@code dir} and everything in it; what cannot go now goes when the VM exits. */
  static void deleteTree(Path dir) {
    try (Stream<Path> paths = Files.walk(dir)) {
      paths.sorted((a, b) -> b.getNameCount() - a.getNameCount()).forEach(p -> {
        try {
          Files.deleteIfExists(p);
        } catch (IOException e) {
          p.toFile().deleteOnExit();
        }
      });
    } catch (IOException e) {
      // Already gone.
    }
  }
}
