package tarnwick.cef.jni;

import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.CodeSource;

/** Finds and loads the native library tavrel once per class loader. Thread-safe. */
final class NativeLibrary {
  /** System property naming the directory that holds the native library (build/dist). */
  static final String DIST_PROPERTY = "tavrel.dist";

  private static boolean loaded; // guarded by NativeLibrary.class

  private NativeLibrary() {}

  static synchronized void load() {
    if (loaded) {
      return;
    }
    Path library = distDirectory().resolve(System.mapLibraryName("tavrel"));
    if (!Files.isRegularFile(library)) {
      throw new UnsatisfiedLinkError(
          "native library not found: " + library + " (set -D" + DIST_PROPERTY + "=<dir>)");
    }
    System.load(library.toAbsolutePath().toString());
    loaded = true;
  }

  /**
   * The directory named by {@value #DIST_PROPERTY}, otherwise the directory of the jar this class
   * was loaded from (tavrel.jar sits in build/dist beside the library).
   */
  static Path distDirectory() {
    String configured = System.getProperty(DIST_PROPERTY);
    if (configured != null && !configured.isEmpty()) {
      return Paths.get(configured).toAbsolutePath();
    }
    CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
    if (source == null || source.getLocation() == null) {
      throw new UnsatisfiedLinkError(
          "cannot tell where tavrel.jar is; set -D" + DIST_PROPERTY + "=<dir>");
    }
    try {
      Path location = Paths.get(source.getLocation().toURI()).toAbsolutePath();
      return Files.isDirectory(location) ? location : location.getParent();
    } catch (URISyntaxException e) {
      throw new UnsatisfiedLinkError("cannot tell where tavrel.jar is: " + e.getMessage());
    }
  }
}
