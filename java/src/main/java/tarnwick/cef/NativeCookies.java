package tarnwick.cef;

import java.time.Instant;
import java.util.ArrayList;
import java.util.List;

/**
 * Cookies as both hosts carry them: four texts (name, value, domain, path) and eight numbers
 * (secure, httpOnly, creation, lastAccess, hasExpires, expires, sameSite, priority; times
 * microseconds since 1601-01-01 UTC, 0 unknown).
 */
public final class NativeCookies {
  /** Microseconds from 1601-01-01 to 1970-01-01. */
  private static final long UNIX_EPOCH_MICROS = 11_644_473_600L * 1_000_000L;

  private NativeCookies() {}

  public static Instant instantOf(long micros) {
    if (micros == 0) {
      return null;
    }
    long sinceUnix = micros - UNIX_EPOCH_MICROS;
    return Instant.ofEpochSecond(Math.floorDiv(sinceUnix, 1_000_000L),
        Math.floorMod(sinceUnix, 1_000_000L) * 1000L);
  }

  public static long microsOf(Instant when) {
    if (when == null) {
      return 0;
    }
    return UNIX_EPOCH_MICROS + Math.addExact(Math.multiplyExact(when.getEpochSecond(), 1_000_000L),
        when.getNano() / 1000L);
  }

  public static String[] texts(Cookie c) {
    return new String[] {c.name(), c.value(), c.domain(), c.path()};
  }

  public static long[] numbers(Cookie c) {
    return new long[] {c.secure() ? 1 : 0, c.httpOnly() ? 1 : 0, microsOf(c.creation()),
        microsOf(c.lastAccess()), c.expires() != null ? 1 : 0, microsOf(c.expires()),
        c.sameSite().ordinal(), c.priority().ordinal() - 1};
  }

  public static Cookie cookie(String[] texts, long[] numbers, int index) {
    int t = index * 4;
    int n = index * 8;
    Cookie.SameSite[] sameSites = Cookie.SameSite.values();
    int sameSite = (int) numbers[n + 6];
    int priority = (int) numbers[n + 7] + 1;
    return new Cookie(texts[t], texts[t + 1], texts[t + 2], texts[t + 3], numbers[n] != 0,
        numbers[n + 1] != 0, instantOf(numbers[n + 2]), instantOf(numbers[n + 3]),
        numbers[n + 4] != 0 ? instantOf(numbers[n + 5]) : null,
        sameSite >= 0 && sameSite < sameSites.length ? sameSites[sameSite] : null,
        priority >= 0 && priority < 3 ? Cookie.Priority.values()[priority] : null);
  }

  public static List<Cookie> cookies(String[] texts, long[] numbers, int count) {
    List<Cookie> list = new ArrayList<>(count);
    for (int i = 0; i < count; i++) {
      list.add(cookie(texts, numbers, i));
    }
    return List.copyOf(list);
  }

  /** A future that failed with {@code failure}. */
  public static <T> java.util.concurrent.CompletableFuture<T> failed(Throwable failure) {
    java.util.concurrent.CompletableFuture<T> future = new java.util.concurrent.CompletableFuture<>();
    future.completeExceptionally(failure);
    return future;
  }

  public static IllegalStateException inaccessible() {
    return new IllegalStateException("cookies cannot be accessed (the runtime is not running)");
  }
}
