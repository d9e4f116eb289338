package tarnwick.cef;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Objects;
import tarnwick.cef.jni.JNICef;
import tarnwick.cef.standalone.StandaloneHost;

/**
 * Creates runtimes. The mode is the only difference an application sees:
 *
 * <pre>{@code
 * try (CefRuntime runtime = CefRuntimes.outOfProcess(dist)) {   // or CefRuntimes.inProcess(dist)
 *   Browser browser = runtime.createBrowser(url, peer);
 *   runtime.pumpUntil(browser::isReady, Duration.ofSeconds(10));
 *   ...
 * }
 * }</pre>
 *
 * <p>The extraction directory is CEF's: it holds the runtime library, its resources and the helper,
 * and receives debug.log. The native library (in-process) and the program tavrel-standalone
 * (out-of-process) are taken from the directory named by {@code -Dtavrel.dist}, else from the
 * directory of tavrel.jar; the program also from the extraction directory when it is there.
 */
public final class CefRuntimes {
  private CefRuntimes() {}

  /** CEF inside this JVM; the calling thread becomes the runtime's pumping (CEF UI) thread. */
  public static CefRuntime inProcess(Path extractionDir) {
    return new InProcessRuntime(extractionDir);
  }

  /**
   * CEF inside this JVM, pumped as {@code pumping} says: with {@link CefRuntime.Pumping#OWN_THREAD}
   * a thread of the runtime's own ("tavrel-runtime") starts CEF and pumps it until it is closed.
   */
  public static CefRuntime inProcess(Path extractionDir, CefRuntime.Pumping pumping) {
    return pumping == CefRuntime.Pumping.OWN_THREAD ? InProcessRuntime.onOwnThread(extractionDir)
                                                     : inProcess(extractionDir);
  }

  /** CEF in the child program tavrel-standalone, which runs its own message loop. */
  public static CefRuntime outOfProcess(Path extractionDir) {
    return outOfProcessOptions(extractionDir).start();
  }

  /** As {@link #outOfProcess(Path)}, pumped as {@code pumping} says. */
  public static CefRuntime outOfProcess(Path extractionDir, CefRuntime.Pumping pumping) {
    return outOfProcessOptions(extractionDir).pumping(pumping).start();
  }

  /** The settings {@link #outOfProcess} uses, to be adjusted before {@code start()}. */
  public static StandaloneHost.Options outOfProcessOptions(Path extractionDir) {
    Objects.requireNonNull(extractionDir, "extractionDir");
    Path programDir = extractionDir;
    if (!Files.isRegularFile(programDir.resolve(programFileName()))) {
      programDir = JNICef.distDirectory();
    }
    return new StandaloneHost.Options(programDir).extractionDir(extractionDir);
  }

  public static CefRuntime create(CefRuntime.Mode mode, Path extractionDir) {
    return create(mode, extractionDir, CefRuntime.Pumping.BY_CALLER);
  }

  public static CefRuntime create(
      CefRuntime.Mode mode, Path extractionDir, CefRuntime.Pumping pumping) {
    return mode == CefRuntime.Mode.IN_PROCESS ? inProcess(extractionDir, pumping)
                                              : outOfProcess(extractionDir, pumping);
  }

  private static String programFileName() {
    return System.getProperty("os.name", "").startsWith("Windows") ? "tavrel-standalone.exe"
                                                                    : "tavrel-standalone";
  }
}
