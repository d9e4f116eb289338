package tarnwick.cef.jni;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Objects;
import tarnwick.cef.ResourceHandler;
import tarnwick.cef.ResourceRequest;
import tarnwick.cef.ResourceResponse;

/**
 * What the native side calls to serve a request with an application's {@link ResourceHandler}: one
 * {@link #open} per request on a resource thread, then {@link Exchange#read} for each piece of the
 * body and {@link Exchange#close} at the end or when the page goes. Never throws into native code:
 * a handler that throws answers 500 (logged with the message), null answers 404.
 *
 * <p>Thread safety: a bridge serves any number of requests at once; each exchange is used by one
 * thread at a time.
 */
public final class ResourceBridge {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private final ResourceHandler handler;

  public ResourceBridge(ResourceHandler handler) {
    this.handler = Objects.requireNonNull(handler, "handler");
  }

  /** One request: {@code headers} alternate names and values. */
  Exchange open(String method, String url, String[] headers, byte[] body) {
    Map<String, String> map = new LinkedHashMap<>();
    for (int i = 0; headers != null && i + 1 < headers.length; i += 2) {
      map.put(headers[i], headers[i + 1]);
    }
    ResourceRequest request = new ResourceRequest(method, url, map, body);
    try {
      ResourceResponse response = handler.handle(request);
      if (response == null) {
        return Exchange.text(404, "Not Found", "no resource at " + url);
      }
      return new Exchange(response);
    } catch (Exception | LinkageError e) {
      LOG.log(System.Logger.Level.WARNING, "resource handler failed for " + method + " " + url
          + ": " + e, e);
      return Exchange.text(500, "Internal Server Error", "the resource handler failed: " + e);
    }
  }

  /** One response on its way to the page. */
  static final class Exchange {
    private final ResourceResponse response;
    private final String[] headers;
    private boolean closed;

    Exchange(ResourceResponse response) {
      this.response = response;
      this.headers = new String[response.headers().size() * 2];
      int i = 0;
      for (Map.Entry<String, String> header : response.headers().entrySet()) {
        headers[i++] = header.getKey();
        headers[i++] = header.getValue();
      }
    }

    static Exchange text(int status, String statusText, String text) {
      return new Exchange(ResourceResponse.of(status, "text/plain",
          text.getBytes(StandardCharsets.UTF_8)).withStatusText(statusText));
    }

    int status() {
      return response.status();
    }

    String statusText() {
      return response.statusText();
    }

    String mimeType() {
      return response.mimeType();
    }

    String[] headers() {
      return headers;
    }

    long length() {
      return response.length();
    }

    /**
     * Reads the next piece into {@code buffer} (at most {@code max} bytes): its length, -1 at the
     * end, -2 when the body failed (logged).
     */
    int read(byte[] buffer, int max) {
      if (closed) {
        return -1;
      }
      try {
        InputStream body = response.body();
        int n;
        do {
          n = body.read(buffer, 0, Math.min(max, buffer.length));
        } while (n == 0);
        if (n < 0) {
          close();
          return -1;
        }
        return n;
      } catch (IOException | RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "resource body failed: " + e, e);
        close();
        return -2;
      }
    }

    void close() {
      if (closed) {
        return;
      }
      closed = true;
      try {
        response.body().close();
      } catch (IOException e) {
        LOG.log(System.Logger.Level.DEBUG, "closing a resource body failed", e);
      }
    }
  }
}
