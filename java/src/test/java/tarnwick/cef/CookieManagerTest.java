package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Instant;
import java.time.temporal.ChronoUnit;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/** The runtime's cookies in both modes over the synthetic engine's in-memory store. */
class CookieManagerTest {
  @TempDir Path extractionDir;

  static <T> T await(CefRuntime runtime, CompletableFuture<T> future) throws Exception {
    pumpUntil(runtime, "the cookie answer", future::isDone);
    return future.get();
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void setVisitDeleteAndRefuseBadInput(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      CookieManager cookies = runtime.cookies();
      Instant later = Instant.now().plus(1, ChronoUnit.DAYS).truncatedTo(ChronoUnit.SECONDS);
      // Values are data: separators of the line protocol and non-ASCII text cross whole.
      assertTrue(await(runtime, cookies.setCookie("https://a.example.test/",
          Cookie.of("first", "x|y,%z é").withExpires(later))));
      assertTrue(await(runtime, cookies.setCookie("https://a.example.test/",
          new Cookie("deep", "2", "", "/p", true, true, null, null, null,
              Cookie.SameSite.STRICT, Cookie.Priority.HIGH))));
      assertTrue(await(runtime, cookies.setCookie("https://b.example.test/", Cookie.of("b", "3"))));

      List<Cookie> all = await(runtime, cookies.visitAllCookies());
      assertEquals(List.of("deep", "first", "b"), all.stream().map(Cookie::name).toList());
      Cookie deep = all.get(0);
      assertEquals("a.example.test", deep.domain());
      assertTrue(deep.secure() && deep.httpOnly());
      assertEquals(Cookie.SameSite.STRICT, deep.sameSite());
      assertEquals(Cookie.Priority.HIGH, deep.priority());
      assertNotNull(deep.creation());
      assertNull(deep.expires());
      Cookie first = all.get(1);
      assertEquals("x|y,%z é", first.value());
      assertEquals(later, first.expires());

      List<Cookie> forA = await(runtime, cookies.visitUrlCookies("https://a.example.test/", false));
      assertEquals(List.of("first"), forA.stream().map(Cookie::name).toList());

      // Bad input fails the future with the reason and changes nothing.
      List<Object[]> bad = List.of(
          new Object[] {"not a url", Cookie.of("n", "v"), "URL"},
          new Object[] {"https://a.example.test/", Cookie.of("", "v"), "empty"},
          new Object[] {"https://a.example.test/", Cookie.of("a;b", "v"), "name"},
          new Object[] {"https://a.example.test/", Cookie.of("a=b", "v"), "name"},
          new Object[] {"https://a.example.test/", Cookie.of("n", "v\r\nSet-Cookie: x"), "value"},
          new Object[] {"https://a.example.test/", Cookie.of("n", "v\0"), "value"});
      for (Object[] c : bad) {
        CompletableFuture<Boolean> refused = cookies.setCookie((String) c[0], (Cookie) c[1]);
        pumpUntil(runtime, "the refusal", refused::isDone);
        Throwable cause = assertThrows(ExecutionException.class, refused::get).getCause();
        assertInstanceOf(IllegalArgumentException.class, cause);
        assertTrue(cause.getMessage().contains((String) c[2]), cause.getMessage());
      }
      Throwable badVisit = assertThrows(ExecutionException.class,
          () -> await(runtime, cookies.visitUrlCookies("nope", true))).getCause();
      assertInstanceOf(IllegalArgumentException.class, badVisit);
      assertEquals(3, await(runtime, cookies.visitAllCookies()).size());

      assertEquals(2, await(runtime, cookies.deleteCookies("https://a.example.test/", null)));
      assertEquals(List.of("b"),
          await(runtime, cookies.visitAllCookies()).stream().map(Cookie::name).toList());
      assertEquals(1, await(runtime, cookies.deleteCookies(null, "b")));
      assertNull(await(runtime, cookies.flushStore()));
    }
  }
}
