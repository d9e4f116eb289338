package tarnwick.cef.controls;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.Cookie;
import tarnwick.cef.CookieManager;
import tarnwick.cef.PdfPrintSettings;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.RealRuntime;
import tarnwick.cef.testing.TestPeer;

/**
 * Printing real pages to PDF (read back with poppler's pdfinfo and pdftotext) and the runtime's
 * cookies against real pages, through headless Chromium, the same checks in each mode (the
 * subclasses).
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealPdfCookieChecks {
  private static final String THREE_PAGES = "data:text/html,<title>three</title>"
      + "<p style='page-break-after:always'>alpha first</p>"
      + "<p style='page-break-after:always'>bravo second</p><p>charlie third</p>";

  private RealRuntime real;
  private PageServer server;
  CefRuntime runtime;
  Browser browser;
  @TempDir Path out;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    real = new RealRuntime(mode(), "pdf-cookies");
    server = real.server();
    runtime = real.runtime();
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (real != null) {
      real.close();
    }
  }

  @AfterEach
  void closeBrowser() {
    if (browser != null) {
      browser.close();
      browser = null;
    }
  }

  private boolean print(String name, PdfPrintSettings settings) throws Exception {
    CompletableFuture<Boolean> future = browser.printToPDF(out.resolve(name), settings);
    pumpUntil(runtime, "the print of " + name, future::isDone);
    return future.get();
  }

  private static String run(String... command) throws Exception {
    Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
    String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertTrue(process.waitFor(60, TimeUnit.SECONDS), String.join(" ", command));
    assertEquals(0, process.exitValue(), output);
    return output;
  }

  private String info(String name, String field) throws Exception {
    Matcher m = Pattern.compile("(?m)^" + field + ":\\s*(.+)$")
        .matcher(run("pdfinfo", out.resolve(name).toString()));
    assertTrue(m.find(), field);
    return m.group(1).trim();
  }

  private String text(String name) throws Exception {
    return run("pdftotext", "-layout", out.resolve(name).toString(), "-");
  }

  @Test
  void printsThePagesTheirTextAndTheRangesAndOrientationAsked() throws Exception {
    browser = runtime.createBrowser(THREE_PAGES, new TestPeer(640, 480));
    pumpUntil(runtime, "browser ready", browser::isReady);
    pumpUntil(runtime, "the page loaded",
        () -> "three".equals(browser.getTitle()) && !browser.isLoading());

    assertTrue(print("all.pdf", null));
    String all = text("all.pdf");
    assertEquals("3", info("all.pdf", "Pages"), all);
    assertTrue(all.indexOf("alpha first") >= 0 && all.indexOf("alpha first") < all.indexOf(
        "bravo second") && all.indexOf("bravo second") < all.indexOf("charlie third"), all);
    Matcher portrait = Pattern.compile("([\\d.]+) x ([\\d.]+) pts")
        .matcher(info("all.pdf", "Page size"));
    assertTrue(portrait.find());

    assertTrue(print("second.pdf", new PdfPrintSettings().pageRanges("2")));
    assertEquals("1", info("second.pdf", "Pages"));
    String second = text("second.pdf");
    assertTrue(second.contains("bravo second") && !second.contains("alpha"), second);

    assertTrue(print("wide.pdf", new PdfPrintSettings().landscape(true)));
    assertEquals(portrait.group(2) + " x " + portrait.group(1) + " pts",
        info("wide.pdf", "Page size").replaceAll(" \\(.*\\)$", ""));

    // A range past the end fails with the reason and leaves no file (nor a staging file).
    CompletableFuture<Boolean> beyond =
        browser.printToPDF(out.resolve("beyond.pdf"), new PdfPrintSettings().pageRanges("9"));
    pumpUntil(runtime, "the failed print", beyond::isDone);
    ExecutionException failed = assertThrows(ExecutionException.class, beyond::get);
    assertInstanceOf(IOException.class, failed.getCause());
    try (Stream<Path> files = Files.list(out)) {
      assertEquals(List.of("all.pdf", "second.pdf", "wide.pdf"),
          files.map(p -> p.getFileName().toString()).sorted().toList());
    }
    assertFalse(Files.exists(out.resolve("beyond.pdf")));
  }

  <T> T await(CompletableFuture<T> future) throws Exception {
    pumpUntil(runtime, "the answer", future::isDone);
    return future.get();
  }

  private String evaluate(Browser browser, String expression) throws Exception {
    String answer = await(browser.executeDevToolsMethod("Runtime.evaluate",
        "{\"expression\":" + quoted(expression) + ",\"returnByValue\":true}"));
    Matcher m = Pattern.compile("\"value\":\"((?:[^\"\\\\]|\\\\.)*)\"").matcher(answer);
    return m.find() ? m.group(1) : answer;
  }

  private static String quoted(String text) {
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
  }

  private static List<String> names(List<Cookie> cookies) {
    return cookies.stream().map(Cookie::name).sorted().toList();
  }

  @Test
  void javaAndThePageSeeEachOthersCookies() throws Exception {
    CookieManager cookies = runtime.cookies();
    String page = server.url("/");
    assertTrue(await(cookies.setCookie(page, Cookie.of("fromJava", "j1"))));
    Browser browser = runtime.createBrowser(page, new TestPeer(320, 240));
    try {
      pumpUntil(runtime, "browser ready", browser::isReady);
      pumpUntil(runtime, "the page loaded", () -> !browser.isLoading());
      assertTrue(evaluate(browser, "document.cookie").contains("fromJava=j1"));

      evaluate(browser, "document.cookie = 'fromPage=p1; path=/'; 'set'");
      List<Cookie> seen = await(cookies.visitUrlCookies(page, true));
      assertEquals(List.of("fromJava", "fromPage"), names(seen));
      assertEquals("p1", seen.stream().filter(c -> c.name().equals("fromPage")).findFirst()
          .orElseThrow().value());

      // Visit by URL: another host's cookie is not among them, but in the whole store.
      String other = page.replace("127.0.0.1", "localhost");
      assertTrue(await(cookies.setCookie(other, Cookie.of("elsewhere", "e"))));
      assertEquals(List.of("fromJava", "fromPage"), names(await(cookies.visitUrlCookies(page, true))));
      assertTrue(names(await(cookies.visitAllCookies())).contains("elsewhere"));

      assertEquals(1, await(cookies.deleteCookies(page, "fromPage")));
      assertEquals(List.of("fromJava"), names(await(cookies.visitUrlCookies(page, true))));
      assertEquals("fromJava=j1", evaluate(browser, "document.cookie"));
      await(cookies.deleteCookies(null, null));
      assertEquals(List.of(), await(cookies.visitAllCookies()));
      await(cookies.flushStore());
    } finally {
      browser.close();
    }
  }
}
