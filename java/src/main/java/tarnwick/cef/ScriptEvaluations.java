package tarnwick.cef;

import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CancellationException;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.Consumer;

/**
 * The scripts of one browser whose value the application waits for ({@link
 * Browser#evaluateJavaScript}): each runs in the page wrapped so that it reports its value, as JSON,
 * or its error through the page's query channel ({@code window.cefQuery}, CEF's message router),
 * so it works wherever queries do, in both modes. Both runtimes' browsers use it, applications do
 * not.
 *
 * <p>The report is a query whose request starts with {@link #REQUEST_PREFIX}; {@link QueryDispatch}
 * hands such queries here before any listener sees them. Each evaluation carries a token of 128
 * random bits, so a page cannot complete an evaluation it was not given (a report naming no open
 * evaluation is dropped). A page that navigates away or a browser that closes cancels the open
 * evaluations ({@link #cancelAll}).
 *
 * <p>Thread safety: safe. {@link #start} runs on any thread, reports come on the runtime's pumping
 * thread, the futures complete there (or on the thread that cancels).
 */
public final class ScriptEvaluations {
  /** Queries whose request starts with this are reports of evaluations, never the listeners'. */
  public static final String REQUEST_PREFIX = "tavrel-evaluate:";

  private static final SecureRandom RANDOM = new SecureRandom();

  private final Map<String, CompletableFuture<String>> open = new ConcurrentHashMap<>();

  /** An evaluation's script failed in the page: the message is the error's. */
  public static final class ScriptError extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public ScriptError(String message) {
      super(message);
    }
  }

  /**
   * Starts evaluating {@code expression}: {@code execute} runs the wrapping script in the page (on
   * the caller's thread; what it throws fails the future). The future completes with the value's
   * JSON ("null" for undefined and functions; a promise's settled value), exceptionally with
   * {@link ScriptError} when it throws, or is cancelled (see {@link #cancelAll}).
   */
  public CompletableFuture<String> start(String expression, Consumer<String> execute) {
    String token = newToken();
    CompletableFuture<String> future = new CompletableFuture<>();
    open.put(token, future);
    // A future the application cancels or times out is forgotten; the page's report is dropped.
    future.whenComplete((value, error) -> open.remove(token, future));
    try {
      execute.accept(script(token, expression == null ? "" : expression));
    } catch (RuntimeException e) {
      future.completeExceptionally(e);
    }
    return future;
  }

  /** Whether {@code request} is an evaluation's report. */
  public static boolean isReport(String request) {
    return request != null && request.startsWith(REQUEST_PREFIX);
  }

  /** Completes the evaluation the report names: "token:ok:json" or "token:er:message". */
  public void report(String request) {
    String rest = request.substring(REQUEST_PREFIX.length());
    int tokenEnd = rest.indexOf(':');
    if (tokenEnd < 0 || rest.length() < tokenEnd + 4) {
      return;
    }
    CompletableFuture<String> future = open.remove(rest.substring(0, tokenEnd));
    if (future == null) {
      return; // unknown, cancelled, or answered already
    }
    String kind = rest.substring(tokenEnd + 1, tokenEnd + 3);
    String value = rest.substring(tokenEnd + 4);
    if (kind.equals("ok")) {
      future.complete(value);
    } else {
      future.completeExceptionally(new ScriptError(value));
    }
  }

  /** Cancels every open evaluation ({@code why} names the reason in the exception). */
  public void cancelAll(String why) {
    List<CompletableFuture<String>> cancelled = new ArrayList<>(open.values());
    open.clear();
    for (CompletableFuture<String> future : cancelled) {
      future.completeExceptionally(new CancellationException(why));
    }
  }

  private static String newToken() {
    byte[] bytes = new byte[16];
    RANDOM.nextBytes(bytes);
    StringBuilder token = new StringBuilder(32);
    for (byte b : bytes) {
      token.append(Character.forDigit((b >> 4) & 15, 16)).append(Character.forDigit(b & 15, 16));
    }
    return token.toString();
  }

  // The page evaluates the expression as a global script (indirect eval), so statements work too;
  // the expression travels as a string literal and cannot break out of the wrapper.
  static String script(String token, String expression) {
    return "(function(){var q=window.cefQuery;if(typeof q!=='function')return;"
        + "var p=" + jsString(REQUEST_PREFIX + token + ":") + ";"
        + "function send(k,v){q({request:p+k+':'+v,persistent:false,"
        + "onSuccess:function(){},onFailure:function(){}});}"
        + "function fail(e){var m;try{m=(e!==null&&typeof e==='object'&&'message' in e)"
        + "?String(e.message):String(e);}catch(x){m='error';}send('er',m);}"
        + "function ok(v){var j;try{j=JSON.stringify(v);}catch(e){fail(e);return;}"
        + "send('ok',j===undefined?'null':j);}"
        + "try{var r=(0,eval)(" + jsString(expression) + ");"
        + "if(r!==null&&(typeof r==='object'||typeof r==='function')&&typeof r.then==='function')"
        + "{r.then(ok,fail);}else{ok(r);}}catch(e){fail(e);}})();";
  }

  /** {@code text} as a JavaScript string literal (also safe inside HTML and for U+2028/9). */
  static String jsString(String text) {
    StringBuilder out = new StringBuilder(text.length() + 2).append('"');
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (c == '"' || c == '\\') {
        out.append('\\').append(c);
      } else if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == '<' || c == 0x7f) {
        out.append(String.format("\\u%04x", (int) c));
      } else {
        out.append(c);
      }
    }
    return out.append('"').toString();
  }
}
