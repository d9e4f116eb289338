package tarnwick.cef;

import java.util.Arrays;
import java.util.Collections;
import java.util.Map;
import java.util.Objects;
import java.util.TreeMap;

/**
 * A request a page made for a URL an application's {@link ResourceHandler} serves. Immutable.
 * Header names are matched case-insensitively.
 */
public final class ResourceRequest {
  private final String method;
  private final String url;
  private final Map<String, String> headers;
  private final byte[] body;

  public ResourceRequest(String method, String url, Map<String, String> headers, byte[] body) {
    this.method = Objects.requireNonNull(method, "method");
    this.url = Objects.requireNonNull(url, "url");
    TreeMap<String, String> copy = new TreeMap<>(String.CASE_INSENSITIVE_ORDER);
    if (headers != null) {
      copy.putAll(headers);
    }
    this.headers = Collections.unmodifiableMap(copy);
    this.body = body == null ? new byte[0] : body.clone();
  }

  /** "GET", "POST", ... */
  public String method() {
    return method;
  }

  /** The whole URL, as the page asked for it. */
  public String url() {
    return url;
  }

  /** The request's headers (read-only; names case-insensitive). */
  public Map<String, String> headers() {
    return headers;
  }

  /** The request body (a copy); empty without one. */
  public byte[] body() {
    return body.clone();
  }

  /** The path of the URL (without query and fragment), "/" when it has none. */
  public String path() {
    int start = url.indexOf("://");
    int from = start < 0 ? url.indexOf(':') + 1 : url.indexOf('/', start + 3);
    if (from <= 0 || from >= url.length()) {
      return "/";
    }
    int end = url.length();
    for (char c : new char[] {'?', '#'}) {
      int at = url.indexOf(c, from);
      if (at >= 0 && at < end) {
        end = at;
      }
    }
    String path = url.substring(from, end);
    return path.isEmpty() ? "/" : path;
  }

  @Override
  public String toString() {
    return method + " " + url + " (" + body.length + " body bytes, headers "
        + Arrays.toString(headers.keySet().toArray()) + ")";
  }
}
