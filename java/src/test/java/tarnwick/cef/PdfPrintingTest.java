package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.testing.TestPeer;

/**
 * Printing to PDF in both modes with the synthetic engine, whose document is one page showing its
 * URL: the file in place, and every way a print fails reaching the future.
 */
class PdfPrintingTest {
  @TempDir Path extractionDir;
  @TempDir Path out;

  static Throwable failure(CefRuntime runtime, CompletableFuture<Boolean> future) {
    pumpUntil(runtime, "the print's outcome", future::isDone);
    return assertThrows(ExecutionException.class, future::get).getCause();
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void printsWholeFilesAndFailsTheFutureWithTheReason(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      Browser browser = runtime.createBrowser("https://example.test/pdf", new TestPeer(64, 48));
      pumpUntil(runtime, "browser ready", browser::isReady);

      CompletableFuture<Boolean> printed = browser.printToPDF(out.resolve("page.pdf"), null);
      pumpUntil(runtime, "the print", printed::isDone);
      assertEquals(Boolean.TRUE, printed.get());
      String pdf = Files.readString(out.resolve("page.pdf"), java.nio.charset.StandardCharsets.ISO_8859_1);
      assertTrue(pdf.startsWith("%PDF-") && pdf.contains("(https://example.test/pdf)"), pdf);

      // Refused before printing: the reason is the native side's.
      List<Object[]> refused = List.of(
          new Object[] {out.resolve("missing/page.pdf"), null, "directory does not exist"},
          new Object[] {Path.of("relative.pdf"), null, "absolute"},
          new Object[] {out.resolve("a.pdf"), new PdfPrintSettings().pageRanges("3-1"), "page ranges"},
          new Object[] {out.resolve("a.pdf"), new PdfPrintSettings().scale(5), "scale"},
          new Object[] {out.resolve("a.pdf"), new PdfPrintSettings().paperSize(Double.NaN, 11),
              "paper width"});
      for (Object[] c : refused) {
        Throwable cause = failure(runtime, browser.printToPDF((Path) c[0], (PdfPrintSettings) c[1]));
        assertInstanceOf(IllegalArgumentException.class, cause);
        assertTrue(cause.getMessage().contains((String) c[2]), cause.getMessage());
      }
      // Ranges that read but select no page fail when printed, leaving nothing behind.
      Throwable none = failure(runtime,
          browser.printToPDF(out.resolve("none.pdf"), new PdfPrintSettings().pageRanges("2")));
      assertInstanceOf(IOException.class, none);
      assertTrue(none.getMessage().contains("printing to PDF failed"), none.getMessage());
      try (Stream<Path> files = Files.list(out)) {
        assertEquals(List.of(out.resolve("page.pdf")), files.toList());
      }

      browser.close();
      Throwable closed = failure(runtime, browser.printToPDF(out.resolve("late.pdf"), null));
      assertTrue(closed instanceof IOException || closed instanceof IllegalStateException,
          closed.toString());
    }
  }
}
