package tarnwick.cef.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;

/**
 * A runtime on the real engine for a test class: an extraction directory of its own whose
 * "chromium" entry selects headless Chromium, the test page server, and the runtime in the mode
 * asked for. Closing closes the runtime and the server and removes the directory (its links are
 * removed, not followed).
 */
public final class RealRuntime implements AutoCloseable {
  private final Path extractionDir;
  private final PageServer server;
  private final CefRuntime runtime;

  public RealRuntime(CefRuntime.Mode mode, String name) throws Exception {
    Path dist = Waits.dist();
    extractionDir =
        Files.createTempDirectory("tavrel-" + name + "-" + mode.name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    server = new PageServer();
    runtime = CefRuntimes.create(mode, extractionDir);
  }

  public CefRuntime runtime() {
    return runtime;
  }

  public PageServer server() {
    return server;
  }

  public Path extractionDir() {
    return extractionDir;
  }

  @Override
  public void close() throws IOException {
    try {
      runtime.close();
    } finally {
      server.close();
      try (Stream<Path> paths = Files.walk(extractionDir)) {
        List<Path> deepestFirst =
            paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList());
        for (Path p : deepestFirst) {
          Files.deleteIfExists(p);
        }
      }
    }
  }
}
