package tarnwick.cef;

import java.util.List;
import java.util.concurrent.CompletableFuture;

/**
 * The runtime's cookies, as CEF's global {@code CefCookieManager} ({@link CefRuntime#cookies()}).
 * Every answer is a future completed on the thread that delivers the browsers' events. Bad input
 * (a URL that does not read as scheme://host, an empty name or one with ';' or '=', ';' or a
 * control character such as CR, LF or NUL in any text) fails the future with {@link
 * IllegalArgumentException} and changes nothing; when cookies cannot be accessed (the runtime
 * stopped) visits, deletes and flushes fail with {@link IllegalStateException}.
 */
public interface CookieManager {
  /** Every cookie, longest path first, then oldest. */
  CompletableFuture<List<Cookie>> visitAllCookies();

  /** The cookies a request to {@code url} sends (HTTP-only ones with {@code includeHttpOnly}). */
  CompletableFuture<List<Cookie>> visitUrlCookies(String url, boolean includeHttpOnly);

  /**
   * Sets {@code cookie} as a response of {@code url} would; false when the engine refused it
   * (for example a domain the URL's host is not in).
   */
  CompletableFuture<Boolean> setCookie(String url, Cookie cookie);

  /**
   * Deletes as CEF does: {@code url} and {@code name} may each be null or empty. No URL deletes
   * every cookie (of that name); a URL alone the host cookies of its host; both the host and
   * domain cookies of that name the URL sees. Completes with the number deleted.
   */
  CompletableFuture<Integer> deleteCookies(String url, String name);

  /** Writes the store to disk, if it has one. */
  CompletableFuture<Void> flushStore();
}
