package tarnwick.cef.standalone;

import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import tarnwick.cef.DevToolsException;

/**
 * One browser's DevTools traffic with the program: method calls waiting for their results, and
 * the pieces of results and events that arrive as several requests ("browser_onDevToolsResult_"
 * {@code messageId|success|more|json}, "browser_onDevToolsEvent_" {@code method|more|params}; the
 * JSON escaped as {@link #escape} says).
 *
 * <p>Thread safety: safe; all state under this object's lock. Pieces come on the callback thread
 * in the order the program sent them; calls are registered on any thread. A result may come
 * before its call's id is known here (the program answers the call after it has sent the result):
 * it is kept until the call registers.
 */
final class DevToolsCalls {
  /** A whole event, to be handed to the listeners. */
  interface EventSink {
    void onEvent(String method, String paramsJson);
  }

  private static final class Waiting {
    final String method;
    final CompletableFuture<String> future;

    Waiting(String method, CompletableFuture<String> future) {
      this.method = method;
      this.future = future;
    }
  }

  private final Map<Integer, Waiting> waiting = new HashMap<>();
  // Results that came before their call registered: success flag and JSON.
  private final Map<Integer, Object[]> early = new HashMap<>();
  // Pieces of a result being joined, by message id; of the event being joined.
  private final Map<Integer, StringBuilder> resultPieces = new HashMap<>();
  private StringBuilder eventPieces;

  /** Registers the call {@code messageId} of {@code method}; completes it if it already ended. */
  synchronized void register(int messageId, String method, CompletableFuture<String> future) {
    Object[] result = early.remove(messageId);
    if (result == null) {
      waiting.put(messageId, new Waiting(method, future));
      return;
    }
    complete(method, future, (Boolean) result[0], (String) result[1]);
  }

  /** A piece of a result (callback thread). */
  synchronized void resultPiece(String payload) {
    String[] fields = payload.split("\\|", 4);
    if (fields.length < 4) {
      throw new IllegalArgumentException("DevTools result must be messageId|success|more|json");
    }
    int messageId = Integer.parseInt(fields[0]);
    StringBuilder joined = resultPieces.computeIfAbsent(messageId, k -> new StringBuilder());
    joined.append(unescape(fields[3]));
    if ("t".equals(fields[2])) {
      return;
    }
    resultPieces.remove(messageId);
    boolean success = "t".equals(fields[1]);
    Waiting call = waiting.remove(messageId);
    if (call == null) {
      early.put(messageId, new Object[] {success, joined.toString()});
    } else {
      complete(call.method, call.future, success, joined.toString());
    }
  }

  /** A piece of an event (callback thread); a whole event goes to {@code sink}. */
  void eventPiece(String payload, EventSink sink) {
    String method;
    String params;
    synchronized (this) {
      String[] fields = payload.split("\\|", 3);
      if (fields.length < 3) {
        throw new IllegalArgumentException("DevTools event must be method|more|params");
      }
      if (eventPieces == null) {
        eventPieces = new StringBuilder();
      }
      eventPieces.append(unescape(fields[2]));
      if ("t".equals(fields[1])) {
        return;
      }
      method = fields[0];
      params = eventPieces.toString();
      eventPieces = null;
    }
    sink.onEvent(method, params);
  }

  /** The browser closed: calls still waiting fail. */
  void closed() {
    Map<Integer, Waiting> failed;
    synchronized (this) {
      failed = new HashMap<>(waiting);
      waiting.clear();
      early.clear();
      resultPieces.clear();
    }
    for (Waiting call : failed.values()) {
      complete(call.method, call.future, false,
          "{\"code\":-32000,\"message\":\"the browser closed\"}");
    }
  }

  private static void complete(
      String method, CompletableFuture<String> future, boolean success, String json) {
    if (success) {
      future.complete(json);
    } else {
      future.completeExceptionally(new DevToolsException(method, json));
    }
  }

  /** "%" as %25, CR as %0d, LF as %0a: JSON on one protocol line, otherwise untouched. */
  static String escape(String json) {
    if (json.indexOf('%') < 0 && json.indexOf('\r') < 0 && json.indexOf('\n') < 0) {
      return json;
    }
    StringBuilder out = new StringBuilder(json.length() + 16);
    for (int i = 0; i < json.length(); i++) {
      char c = json.charAt(i);
      switch (c) {
        case '%' -> out.append("%25");
        case '\r' -> out.append("%0d");
        case '\n' -> out.append("%0a");
        default -> out.append(c);
      }
    }
    return out.toString();
  }

  static String unescape(String text) {
    if (text.indexOf('%') < 0) {
      return text;
    }
    StringBuilder out = new StringBuilder(text.length());
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (c != '%') {
        out.append(c);
        continue;
      }
      String code = i + 3 <= text.length() ? text.substring(i + 1, i + 3).toLowerCase() : "";
      switch (code) {
        case "25" -> out.append('%');
        case "0d" -> out.append('\r');
        case "0a" -> out.append('\n');
        default -> throw new IllegalArgumentException("bad escape in DevTools JSON at " + i);
      }
      i += 2;
    }
    return out.toString();
  }
}
