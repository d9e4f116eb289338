package tarnwick.cef.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** An extraction directory that selects the chromium engine: links to the build's Chromium. */
public final class ChromiumDirectory {
  private ChromiumDirectory() {}

  /** Fills {@code dir} (existing) with the links and the locales directory; returns it. */
  public static Path fill(Path dir) throws IOException {
    Path dist = Waits.dist();
    Files.createSymbolicLink(dir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(dir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(dir.resolve("locales"));
    return dir;
  }

  /** A new temporary one named with {@code prefix}. */
  public static Path create(String prefix) throws IOException {
    return fill(Files.createTempDirectory(prefix));
  }

  /** Removes {@code dir} and everything in it (the links, not what they point at). */
  public static void delete(Path dir) throws IOException {
    if (dir == null) {
      return;
    }
    try (Stream<Path> paths = Files.walk(dir)) {
      List<Path> all = paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList());
      for (Path p : all) {
        Files.deleteIfExists(p);
      }
    }
  }
}
