package tarnwick.cef;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Objects;

/**
 * The answer of a {@link ResourceHandler}: status, MIME type, headers and a body stream of any
 * length, which is read in pieces as the page takes it and closed at the end (or when the page
 * goes). Immutable apart from the stream; {@link #withHeader} and {@link #withStatusText} return
 * new responses sharing it.
 */
public final class ResourceResponse {
  private final int status;
  private final String statusText;
  private final String mimeType;
  private final Map<String, String> headers;
  private final InputStream body;
  private final long length;

  private ResourceResponse(int status, String statusText, String mimeType,
      Map<String, String> headers, InputStream body, long length) {
    if (status < 100 || status > 999) {
      throw new IllegalArgumentException("HTTP status out of range: " + status);
    }
    this.status = status;
    this.statusText = statusText;
    this.mimeType = Objects.requireNonNull(mimeType, "mimeType");
    if (mimeType.chars().anyMatch(ResourceResponse::isControl)) {
      throw new IllegalArgumentException("MIME type holds a line break or control character");
    }
    this.headers = headers;
    this.body = Objects.requireNonNull(body, "body");
    this.length = length;
  }

  /** A response whose body is read from {@code body} until its end. */
  public static ResourceResponse of(int status, String mimeType, InputStream body) {
    return new ResourceResponse(status, "", mimeType, Map.of(), body, -1);
  }

  /** A response with {@code body} (copied). */
  public static ResourceResponse of(int status, String mimeType, byte[] body) {
    byte[] copy = body.clone();
    return new ResourceResponse(status, "", mimeType, Map.of(), new ByteArrayInputStream(copy),
        copy.length);
  }

  /** This response with header {@code name} set to {@code value} (replacing one of that name). */
  public ResourceResponse withHeader(String name, String value) {
    Objects.requireNonNull(name, "name");
    Objects.requireNonNull(value, "value");
    if (name.isEmpty() || !name.chars().allMatch(ResourceResponse::isTokenChar)) {
      throw new IllegalArgumentException("header name must be an HTTP token (no space, control "
          + "character or separator such as ':'): \"" + name + "\"");
    }
    if (value.indexOf('\n') >= 0 || value.indexOf('\r') >= 0 || value.indexOf('\0') >= 0) {
      throw new IllegalArgumentException("header value of \"" + name
          + "\" holds a line break or NUL");
    }
    Map<String, String> copy = new LinkedHashMap<>(headers);
    copy.keySet().removeIf(n -> n.equalsIgnoreCase(name));
    copy.put(name, value);
    return new ResourceResponse(status, statusText, mimeType, Collections.unmodifiableMap(copy),
        body, length);
  }

  /**
   * This response with {@code text} as its status text ("OK", "Not Found", ...); one line: a
   * line break or NUL is refused.
   */
  public ResourceResponse withStatusText(String text) {
    Objects.requireNonNull(text, "text");
    if (text.indexOf('\n') >= 0 || text.indexOf('\r') >= 0 || text.indexOf('\0') >= 0) {
      throw new IllegalArgumentException("status text holds a line break or NUL");
    }
    return new ResourceResponse(status, text, mimeType, headers, body, length);
  }

  // HTTP's token characters (RFC 9110): visible ASCII but the separators.
  private static boolean isTokenChar(int c) {
    return c > 0x20 && c < 0x7F && "\"(),/:;<=>?@[\\]{}".indexOf(c) < 0;
  }

  private static boolean isControl(int c) {
    return c < 0x20 || c == 0x7F;
  }

  public int status() {
    return status;
  }

  public String statusText() {
    return statusText;
  }

  public String mimeType() {
    return mimeType;
  }

  public Map<String, String> headers() {
    return headers;
  }

  /** The body; read by the runtime, once. */
  public InputStream body() {
    return body;
  }

  /** The body's length when known in advance, else -1. */
  public long length() {
    return length;
  }
}
