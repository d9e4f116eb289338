package tarnwick.cef.standalone;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Function;
import tarnwick.cef.PdfPrintSettings;
import tarnwick.cef.PdfPrinting;

/**
 * One browser's prints to PDF with the program: "browser_print-pdf_" with {@code requestId|path|
 * settings...} (the host chooses the request id, so an outcome never comes before its print is
 * known here), answered at once, and the outcome later as "browser_onPdfPrinted_" {@code
 * requestId|ok|reason}.
 *
 * <p>Thread safety: safe. Prints start on any thread; outcomes come on the callback thread.
 */
final class PdfCalls {
  private final AtomicInteger nextId = new AtomicInteger();
  private final Map<Integer, CompletableFuture<Boolean>> waiting = new ConcurrentHashMap<>();

  /** Starts a print through {@code send} (the command's payload to its answer). */
  CompletableFuture<Boolean> print(
      Path path, PdfPrintSettings settings, Function<String, String> send) {
    String target;
    try {
      target = PdfPrinting.target(path);
    } catch (IllegalArgumentException e) {
      return PdfPrinting.failed(e);
    }
    int requestId = nextId.incrementAndGet();
    CompletableFuture<Boolean> future = new CompletableFuture<>();
    waiting.put(requestId, future);
    try {
      send.apply(payload(requestId, target, settings == null ? new PdfPrintSettings() : settings));
    } catch (StandaloneException.ErrorResponse e) {
      waiting.remove(requestId);
      future.completeExceptionally(new IllegalArgumentException(e.remoteMessage(), e));
    } catch (RuntimeException e) {
      waiting.remove(requestId);
      future.completeExceptionally(e);
    }
    return future;
  }

  static String payload(int requestId, String path, PdfPrintSettings s) {
    return String.join("|", Integer.toString(requestId), PageEvents.percentEncode(path),
        flag(s.landscape()), flag(s.printBackground()), Double.toString(s.scale()),
        Double.toString(s.paperWidth()), Double.toString(s.paperHeight()),
        flag(s.preferCssPageSize()), Integer.toString(s.marginType().ordinal()),
        Double.toString(s.marginTop()), Double.toString(s.marginRight()),
        Double.toString(s.marginBottom()), Double.toString(s.marginLeft()),
        PageEvents.percentEncode(s.pageRanges()), flag(s.displayHeaderFooter()),
        PageEvents.percentEncode(s.headerTemplate()),
        PageEvents.percentEncode(s.footerTemplate()), flag(s.generateTaggedPdf()),
        flag(s.generateDocumentOutline()));
  }

  /** An outcome (callback thread); one for no print waiting is ignored. */
  void printed(String payload) {
    String[] fields = payload.split("\\|", 3);
    if (fields.length < 2) {
      throw new IllegalArgumentException("PDF outcome must be requestId|ok|reason");
    }
    CompletableFuture<Boolean> future = waiting.remove(Integer.parseInt(fields[0]));
    if (future != null) {
      PdfPrinting.finish(future, "t".equals(fields[1]),
          fields.length > 2 ? PageEvents.percentDecode(fields[2]) : "");
    }
  }

  /** The browser closed: prints still waiting fail. */
  void closed() {
    List<CompletableFuture<Boolean>> failed = new ArrayList<>(waiting.values());
    waiting.clear();
    for (CompletableFuture<Boolean> future : failed) {
      PdfPrinting.finish(future, false, "the browser closed");
    }
  }

  private static String flag(boolean value) {
    return value ? "t" : "f";
  }
}
