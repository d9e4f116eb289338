package tarnwick.cef.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** Extraction directories of the real-engine tests: made for a run, removed after it. */
public final class ExtractionDirs {
  private ExtractionDirs() {}

  /** A fresh directory whose "chromium" and "tavrel-helper" entries link to the build's. */
  public static Path chromium(String prefix) throws IOException {
    Path dist = Waits.dist();
    Path dir = Files.createTempDirectory(prefix);
    Files.createSymbolicLink(dir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(dir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(dir.resolve("locales"));
    return dir;
  }

  /** Removes {@code dir} and everything below it, deepest first; links are removed, not followed. */
  public static void delete(Path dir) throws IOException {
    if (dir == null) {
      return;
    }
    List<Path> paths;
    try (Stream<Path> walk = Files.walk(dir)) {
      paths = walk.sorted(Comparator.reverseOrder()).collect(Collectors.toList());
    }
    for (Path p : paths) {
      Files.deleteIfExists(p);
    }
  }
}
