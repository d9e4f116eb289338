package tarnwick.cef.jni;

import java.util.List;
import java.util.concurrent.CompletableFuture;
import tarnwick.cef.Cookie;
import tarnwick.cef.NativeCookies;

/**
 * The runtime's cookies through libtavrel. Call on the runtime's thread; input the native side
 * refuses throws IllegalArgumentException.
 */
public final class JNICookies {
  private JNICookies() {}

  public static CompletableFuture<List<Cookie>> visitCookies(String url, boolean includeHttpOnly) {
    CompletableFuture<List<Cookie>> future = new CompletableFuture<>();
    visit(url == null ? "" : url, includeHttpOnly, (ok, count, texts, numbers) -> {
      if (ok) {
        future.complete(NativeCookies.cookies(texts, numbers, count));
      } else {
        future.completeExceptionally(NativeCookies.inaccessible());
      }
    });
    return future;
  }

  public static CompletableFuture<Boolean> setCookie(String url, Cookie cookie) {
    CompletableFuture<Boolean> future = new CompletableFuture<>();
    set(url, NativeCookies.texts(cookie), NativeCookies.numbers(cookie),
        (ok, count, texts, numbers) -> future.complete(ok));
    return future;
  }

  public static CompletableFuture<Integer> deleteCookies(String url, String name) {
    CompletableFuture<Integer> future = new CompletableFuture<>();
    delete(url == null ? "" : url, name == null ? "" : name, (ok, count, texts, numbers) -> {
      if (ok) {
        future.complete(count);
      } else {
        future.completeExceptionally(NativeCookies.inaccessible());
      }
    });
    return future;
  }

  public static CompletableFuture<Void> flushStore() {
    CompletableFuture<Void> future = new CompletableFuture<>();
    flush((ok, count, texts, numbers) -> {
      if (ok) {
        future.complete(null);
      } else {
        future.completeExceptionally(NativeCookies.inaccessible());
      }
    });
    return future;
  }

  private static native void visit(String url, boolean includeHttpOnly, CookieReceiver receiver);

  private static native void set(String url, String[] texts, long[] numbers,
      CookieReceiver receiver);

  private static native void delete(String url, String name, CookieReceiver receiver);

  private static native void flush(CookieReceiver receiver);
}
