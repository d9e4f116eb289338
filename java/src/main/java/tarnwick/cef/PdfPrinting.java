package tarnwick.cef;

import java.io.IOException;
import java.nio.file.Path;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;

/**
 * What both modes share when printing to PDF: the target's checks and the future's outcomes.
 * Every failure completes the future exceptionally: an {@link IllegalArgumentException} for a
 * path or settings the native side refuses before printing, an {@link IOException} carrying the
 * reason when the print itself failed (CEF's {@code ok == false}: ranges that select no page, a
 * file that could not be written, a browser that closed).
 */
public final class PdfPrinting {
  private PdfPrinting() {}

  /**
   * The target as the native side takes it: an absolute path. Throws NullPointerException for a
   * null path and IllegalArgumentException for a relative one.
   */
  public static String target(Path path) {
    Objects.requireNonNull(path, "path");
    if (!path.isAbsolute()) {
      throw new IllegalArgumentException("PDF path must be absolute: " + path);
    }
    return path.toString();
  }

  /** A future that failed with {@code failure} (bad arguments, a closed browser). */
  public static CompletableFuture<Boolean> failed(Throwable failure) {
    CompletableFuture<Boolean> future = new CompletableFuture<>();
    future.completeExceptionally(failure);
    return future;
  }

  /** Completes {@code future} with how the print ended. */
  public static void finish(CompletableFuture<Boolean> future, boolean ok, String reason) {
    if (ok) {
      future.complete(Boolean.TRUE);
    } else {
      future.completeExceptionally(new IOException(
          reason == null || reason.isEmpty() ? "printing to PDF failed" : reason));
    }
  }
}
