package tarnwick.cef.controls;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.Cookie;
import tarnwick.cef.CookieManager;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.RealRuntime;
import tarnwick.cef.testing.TestPeer;

/**
 * The runtime's cookies against real pages through headless Chromium, the same checks in each
 * mode (the subclasses): what Java sets the page sees, and the reverse.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealCookieChecks {
  private RealRuntime real;
  private PageServer server;
  CefRuntime runtime;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    real = new RealRuntime(mode(), "cookies");
    server = real.server();
    runtime = real.runtime();
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (real != null) {
      real.close();
    }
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
