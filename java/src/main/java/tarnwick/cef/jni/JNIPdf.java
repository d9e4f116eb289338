package tarnwick.cef.jni;

import java.util.concurrent.CompletableFuture;
import tarnwick.cef.PdfPrintSettings;
import tarnwick.cef.PdfPrinting;

/** Printing a {@link JNIBrowser}'s page to PDF through libtavrel. Call on the runtime's thread. */
public final class JNIPdf {
  private JNIPdf() {}

  /**
   * Starts printing {@code browser}'s page to {@code path} (absolute). Bad settings or a path the
   * native side refuses throw IllegalArgumentException; the future fails for a closed browser.
   */
  public static CompletableFuture<Boolean> print(
      JNIBrowser browser, String path, PdfPrintSettings settings) {
    PdfPrintSettings s = settings == null ? new PdfPrintSettings() : settings;
    CompletableFuture<Boolean> future = new CompletableFuture<>();
    boolean[] flags = {s.landscape(), s.printBackground(), s.preferCssPageSize(),
        s.displayHeaderFooter(), s.generateTaggedPdf(), s.generateDocumentOutline()};
    double[] numbers = {s.scale(), s.paperWidth(), s.paperHeight(), s.marginTop(),
        s.marginRight(), s.marginBottom(), s.marginLeft()};
    boolean started = printToPdf(browser, path, flags, numbers, s.marginType().ordinal(),
        s.pageRanges(), s.headerTemplate(), s.footerTemplate(),
        (ok, reason) -> PdfPrinting.finish(future, ok, reason));
    if (!started && !future.isDone()) {
      PdfPrinting.finish(future, false, "the browser is closed");
    }
    return future;
  }

  private static native boolean printToPdf(JNIBrowser browser, String path, boolean[] flags,
      double[] numbers, int marginType, String pageRanges, String headerTemplate,
      String footerTemplate, PdfReceiver receiver);
}
