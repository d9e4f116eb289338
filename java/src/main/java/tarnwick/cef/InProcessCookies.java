package tarnwick.cef;

import java.util.List;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.function.Supplier;
import tarnwick.cef.jni.JNICookies;

/**
 * The in-process runtime's cookies: each call runs on the runtime's thread (now, or handed over);
 * what the native side refuses fails the future.
 */
final class InProcessCookies implements CookieManager {
  private final InProcessRuntime runtime;

  InProcessCookies(InProcessRuntime runtime) {
    this.runtime = runtime;
  }

  private <T> CompletableFuture<T> onRuntime(Supplier<CompletableFuture<T>> call) {
    return onRuntime(runtime, call);
  }

  /**
   * Runs {@code call} on {@code runtime}'s thread (now, or handed over) and passes its outcome
   * on; what it throws fails the future.
   */
  static <T> CompletableFuture<T> onRuntime(
      InProcessRuntime runtime, Supplier<CompletableFuture<T>> call) {
    CompletableFuture<T> result = new CompletableFuture<>();
    Runnable work = () -> {
      try {
        call.get().whenComplete((value, failure) -> {
          if (failure != null) {
            result.completeExceptionally(failure);
          } else {
            result.complete(value);
          }
        });
      } catch (RuntimeException e) {
        result.completeExceptionally(e);
      }
    };
    if (runtime.onRuntimeThread()) {
      work.run();
    } else {
      runtime.invokeLater(work);
    }
    return result;
  }

  @Override
  public CompletableFuture<List<Cookie>> visitAllCookies() {
    return onRuntime(() -> JNICookies.visitCookies("", true));
  }

  @Override
  public CompletableFuture<List<Cookie>> visitUrlCookies(String url, boolean includeHttpOnly) {
    if (url == null || url.isEmpty()) {
      return NativeCookies.failed(new IllegalArgumentException("cookie URL must not be empty"));
    }
    return onRuntime(() -> JNICookies.visitCookies(url, includeHttpOnly));
  }

  @Override
  public CompletableFuture<Boolean> setCookie(String url, Cookie cookie) {
    Objects.requireNonNull(cookie, "cookie");
    return onRuntime(() -> JNICookies.setCookie(url, cookie));
  }

  @Override
  public CompletableFuture<Integer> deleteCookies(String url, String name) {
    return onRuntime(() -> JNICookies.deleteCookies(url, name));
  }

  @Override
  public CompletableFuture<Void> flushStore() {
    return onRuntime(JNICookies::flushStore);
  }
}
