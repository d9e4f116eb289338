package tarnwick.cef.standalone;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BiFunction;
import java.util.function.Consumer;
import tarnwick.cef.Cookie;
import tarnwick.cef.CookieManager;
import tarnwick.cef.NativeCookies;

/**
 * The standalone runtime's cookies: "cookies_visit", "cookies_set", "cookies_delete" and
 * "cookies_flush" with a request id the host chooses, answered at once (an error answer: bad
 * input, nothing done), and the outcome later as the program's request "cookies-answer" {@code
 * requestId|more|ok...}; a visit's cookies in pieces as {@code |cookie} fields (texts
 * percent-encoded, see the program's CookieCommands.h).
 *
 * <p>Thread safety: safe. Calls on any thread; answers on the pumping thread.
 */
final class CookieCalls implements CookieManager {
  private final BiFunction<String, String, String> send;
  private final AtomicInteger nextId = new AtomicInteger();
  // Each waiting call's handler of its answer's fields after requestId|more: the ok flag first.
  private final Map<Integer, Consumer<String[]>> waiting = new ConcurrentHashMap<>();
  // Cookies of a visit whose pieces are still coming, by request id (pumping thread only).
  private final Map<Integer, List<Cookie>> visits = new ConcurrentHashMap<>();

  /** {@code send} takes a command and payload and gives the answer (throwing on an error). */
  CookieCalls(BiFunction<String, String, String> send) {
    this.send = send;
  }

  private <T> CompletableFuture<T> call(String command, String arguments,
      CompletableFuture<T> future, Consumer<String[]> answer, List<Cookie> visited) {
    int id = nextId.incrementAndGet();
    if (visited != null) {
      visits.put(id, visited);
    }
    waiting.put(id, answer);
    try {
      send.apply(command, arguments.isEmpty() ? Integer.toString(id) : id + "|" + arguments);
    } catch (StandaloneException.ErrorResponse e) {
      waiting.remove(id);
      visits.remove(id);
      future.completeExceptionally(new IllegalArgumentException(e.remoteMessage(), e));
    } catch (RuntimeException e) {
      waiting.remove(id);
      visits.remove(id);
      future.completeExceptionally(e);
    }
    return future;
  }

  private CompletableFuture<List<Cookie>> visit(String url, boolean includeHttpOnly) {
    CompletableFuture<List<Cookie>> future = new CompletableFuture<>();
    List<Cookie> visited = new ArrayList<>();
    return call("cookies_visit", (includeHttpOnly ? "t" : "f") + "|" + PageEvents.percentEncode(url),
        future, fields -> {
          if ("t".equals(fields[0])) {
            future.complete(List.copyOf(visited));
          } else {
            future.completeExceptionally(NativeCookies.inaccessible());
          }
        }, visited);
  }

  @Override
  public CompletableFuture<List<Cookie>> visitAllCookies() {
    return visit("", true);
  }

  @Override
  public CompletableFuture<List<Cookie>> visitUrlCookies(String url, boolean includeHttpOnly) {
    if (url == null || url.isEmpty()) {
      return NativeCookies.failed(new IllegalArgumentException("cookie URL must not be empty"));
    }
    return visit(url, includeHttpOnly);
  }

  @Override
  public CompletableFuture<Boolean> setCookie(String url, Cookie cookie) {
    Objects.requireNonNull(cookie, "cookie");
    CompletableFuture<Boolean> future = new CompletableFuture<>();
    return call("cookies_set", PageEvents.percentEncode(url == null ? "" : url) + "|"
        + fields(cookie), future, fields -> future.complete("t".equals(fields[0])), null);
  }

  @Override
  public CompletableFuture<Integer> deleteCookies(String url, String name) {
    CompletableFuture<Integer> future = new CompletableFuture<>();
    return call("cookies_delete", PageEvents.percentEncode(url == null ? "" : url) + "|"
        + PageEvents.percentEncode(name == null ? "" : name), future, fields -> {
          if ("t".equals(fields[0]) && fields.length > 1) {
            future.complete(Integer.parseInt(fields[1]));
          } else {
            future.completeExceptionally(NativeCookies.inaccessible());
          }
        }, null);
  }

  @Override
  public CompletableFuture<Void> flushStore() {
    CompletableFuture<Void> future = new CompletableFuture<>();
    return call("cookies_flush", "", future, fields -> {
      if ("t".equals(fields[0])) {
        future.complete(null);
      } else {
        future.completeExceptionally(NativeCookies.inaccessible());
      }
    }, null);
  }

  /** "cookies-answer" (pumping thread); one for no call waiting is ignored. */
  void answer(String payload) {
    String[] head = payload.split("\\|", 3);
    if (head.length < 3) {
      throw new IllegalArgumentException("cookies-answer must be requestId|more|ok...");
    }
    int id = Integer.parseInt(head[0]);
    String[] fields = head[2].split("\\|", -1);
    List<Cookie> visited = visits.get(id);
    if (visited != null) {
      visited.addAll(readCookies(fields));
    }
    if ("t".equals(head[1])) {
      return;
    }
    visits.remove(id);
    Consumer<String[]> handler = waiting.remove(id);
    if (handler != null) {
      handler.accept(fields);
    }
  }

  /** The runtime closed: calls still waiting fail. */
  void closed() {
    List<Consumer<String[]>> handlers = new ArrayList<>(waiting.values());
    waiting.clear();
    visits.clear();
    for (Consumer<String[]> handler : handlers) {
      handler.accept(new String[] {"f"});
    }
  }

  static String fields(Cookie c) {
    long[] n = NativeCookies.numbers(c);
    StringBuilder out = new StringBuilder();
    for (String text : NativeCookies.texts(c)) {
      out.append(PageEvents.percentEncode(text)).append(',');
    }
    out.append(n[0] != 0 ? 't' : 'f').append(',').append(n[1] != 0 ? 't' : 'f').append(',')
        .append(n[2]).append(',').append(n[3]).append(',').append(n[4] != 0 ? 't' : 'f')
        .append(',').append(n[5]).append(',').append(n[6]).append(',').append(n[7]);
    return out.toString();
  }

  /** The cookies in {@code fields} after the first (the ok flag). */
  private static List<Cookie> readCookies(String[] fields) {
    List<Cookie> cookies = new ArrayList<>();
    for (int i = 1; i < fields.length; i++) {
      if (fields[i].isEmpty()) {
        continue;
      }
      String[] f = fields[i].split(",", -1);
      if (f.length != 12) {
        throw new IllegalArgumentException("a cookie must have 12 fields, not " + f.length);
      }
      String[] texts = {PageEvents.percentDecode(f[0]), PageEvents.percentDecode(f[1]),
          PageEvents.percentDecode(f[2]), PageEvents.percentDecode(f[3])};
      long[] numbers = {"t".equals(f[4]) ? 1 : 0, "t".equals(f[5]) ? 1 : 0,
          Long.parseLong(f[6]), Long.parseLong(f[7]), "t".equals(f[8]) ? 1 : 0,
          Long.parseLong(f[9]), Long.parseLong(f[10]), Long.parseLong(f[11])};
      cookies.add(NativeCookies.cookie(texts, numbers, 0));
    }
    return cookies;
  }
}
