package tarnwick.cef.standalone;

import java.io.IOException;
import java.io.InputStream;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import tarnwick.cef.ResourceHandler;
import tarnwick.cef.ResourceRequest;
import tarnwick.cef.ResourceResponse;

/**
 * The host's side of the program's resource requests ("resource_open", "resource_read",
 * "resource_close"): the application's handlers answer them on threads of their own, never the
 * pumping thread that delivers frames, so a slow handler or a long body holds up nothing else. The
 * program pulls each body in pieces; a piece is read from the handler's stream when asked for.
 *
 * <p>Handlers run on at most {@link #MAX_HANDLER_THREADS} threads; up to {@link
 * #MAX_QUEUED_REQUESTS} requests wait for one. Past that a page's load is answered 503 (and a
 * read fails it), logged, so a page that starts thousands of loads starts no thousands of threads.
 *
 * <p>Thread safety: safe; handlers and open responses live in concurrent maps, and each response is
 * read by one request at a time (the program asks for the next piece after the last).
 */
final class ProgramResources {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private final Map<String, ResourceHandler> handlers = new ConcurrentHashMap<>();
  private final Map<String, ResourceResponse> open = new ConcurrentHashMap<>();
  // Requests whose handler still runs, and those of them the program closed meanwhile (its load
  // canceled): their response is closed as soon as the handler gives it. Guarded by openLock, as
  // are the moves into and out of `open` that race with a close.
  private final Object openLock = new Object();
  private final java.util.Set<String> opening = new java.util.HashSet<>();
  private final java.util.Set<String> closedWhileOpening = new java.util.HashSet<>();
  private final ExecutorService workers;
  private volatile ProgramChannel channel;

  static final int MAX_HANDLER_THREADS = 16;
  static final int MAX_QUEUED_REQUESTS = 1024;
  private final java.util.concurrent.atomic.AtomicLong refused =
      new java.util.concurrent.atomic.AtomicLong();

  ProgramResources(long pid) {
    ThreadPoolExecutor pool = new ThreadPoolExecutor(MAX_HANDLER_THREADS, MAX_HANDLER_THREADS,
        30, TimeUnit.SECONDS, new LinkedBlockingQueue<>(MAX_QUEUED_REQUESTS), r -> {
          Thread t = new Thread(r, "tavrel-standalone-resources-" + pid);
          t.setDaemon(true);
          return t;
        });
    pool.allowCoreThreadTimeOut(true);
    workers = pool;
  }

  void attach(ProgramChannel channel) {
    this.channel = channel;
  }

  void register(String scheme, String domain, ResourceHandler handler) {
    handlers.put(scheme.toLowerCase(Locale.ROOT) + "|" + domain.toLowerCase(Locale.ROOT), handler);
  }

  static boolean isResourceRequest(String command) {
    return command.equals("resource_open") || command.equals("resource_read")
        || command.equals("resource_close");
  }

  /** The reader thread: hands the request to a worker. */
  void onRequest(String id, String command, String payload) {
    try {
      workers.execute(() -> {
        String body;
        boolean failed = false;
        try {
          body = answer(command, payload);
        } catch (RuntimeException e) {
          failed = true;
          body = String.valueOf(e.getMessage());
          LOG.log(System.Logger.Level.WARNING, "answering \"" + command + "\" failed", e);
        }
        channel.answer(id, failed, body);
      });
    } catch (RejectedExecutionException e) {
      if (workers.isShutdown()) {
        channel.answer(id, true, "the host is closing");
        return;
      }
      long count = refused.incrementAndGet();
      if ((count & (count - 1)) == 0) { // the first, then at every doubling: no flood of lines
        LOG.log(System.Logger.Level.WARNING, "\"" + command + "\" refused: "
            + MAX_QUEUED_REQUESTS + " resource requests wait for the handlers' "
            + MAX_HANDLER_THREADS + " threads (" + count + " refused so far)");
      }
      if (command.equals("resource_open")) {
        channel.answer(id, false, "503|" + PageEvents.percentEncode("Service Unavailable")
            + "|text/plain|0|");
      } else if (command.equals("resource_close")) {
        channel.answer(id, false, answer(command, payload));
      } else {
        channel.answer(id, true, "refused: the resource handlers are busy");
      }
    }
  }

  void shutdown() {
    workers.shutdownNow();
    for (ResourceResponse response : open.values()) {
      closeQuietly(response);
    }
    open.clear();
  }

  private String answer(String command, String payload) {
    String[] fields = payload.split("\\|", -1);
    switch (command) {
      case "resource_open":
        if (fields.length != 5) {
          throw new IllegalArgumentException("resource_open must be n|method|url|headers|body");
        }
        return openResponse(fields[0], fields[1], PageEvents.percentDecode(fields[2]),
            PageEvents.percentDecode(fields[3]), fields[4]);
      case "resource_read":
        if (fields.length != 2) {
          throw new IllegalArgumentException("resource_read must be n|max");
        }
        return read(fields[0], Integer.parseInt(fields[1].trim()));
      default:
        ResourceResponse gone;
        synchronized (openLock) {
          gone = open.remove(fields[0]);
          if (gone == null && opening.contains(fields[0])) {
            closedWhileOpening.add(fields[0]);
          }
        }
        if (gone != null) {
          closeQuietly(gone);
        }
        return "";
    }
  }

  private String openResponse(String n, String method, String url, String headerLines,
      String encodedBody) {
    Map<String, String> headers = new LinkedHashMap<>();
    for (String line : headerLines.split("\n")) {
      int colon = line.indexOf(':');
      if (colon > 0) {
        headers.put(line.substring(0, colon), line.substring(colon + 1).trim());
      }
    }
    byte[] body = percentDecodeBytes(encodedBody);
    ResourceRequest request = new ResourceRequest(method, url, headers, body);
    ResourceResponse response;
    ResourceHandler handler = handlerFor(url);
    synchronized (openLock) {
      opening.add(n);
    }
    try {
      response = handler == null ? null : handler.handle(request);
      if (response == null) {
        response = text(404, "Not Found", "no resource at " + url);
      }
    } catch (Exception | LinkageError e) {
      LOG.log(System.Logger.Level.WARNING, "resource handler failed for " + method + " " + url
          + ": " + e, e);
      response = text(500, "Internal Server Error", "the resource handler failed: " + e);
    }
    boolean closed;
    synchronized (openLock) {
      opening.remove(n);
      closed = closedWhileOpening.remove(n);
      if (!closed) {
        open.put(n, response);
      }
    }
    if (closed) {
      closeQuietly(response); // nobody reads it: the program's answer below is only for form
    }
    StringBuilder lines = new StringBuilder();
    for (Map.Entry<String, String> header : response.headers().entrySet()) {
      lines.append(header.getKey()).append(": ").append(header.getValue()).append('\n');
    }
    return response.status() + "|" + PageEvents.percentEncode(response.statusText()) + "|"
        + PageEvents.percentEncode(response.mimeType()) + "|" + response.length() + "|"
        + PageEvents.percentEncode(lines.toString());
  }

  private String read(String n, int max) {
    ResourceResponse response = open.get(n);
    if (response == null) {
      return "";
    }
    byte[] buffer = new byte[Math.max(1, Math.min(max, 256 * 1024))];
    try {
      InputStream body = response.body();
      int got;
      do {
        got = body.read(buffer, 0, buffer.length);
      } while (got == 0);
      if (got < 0) {
        open.remove(n);
        closeQuietly(response);
        return "";
      }
      return Base64.getEncoder().encodeToString(got == buffer.length ? buffer
          : java.util.Arrays.copyOf(buffer, got));
    } catch (IOException e) {
      open.remove(n);
      closeQuietly(response);
      throw new IllegalStateException("resource body failed: " + e, e);
    }
  }

  private ResourceHandler handlerFor(String url) {
    try {
      URI uri = URI.create(url);
      String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
      String host = uri.getHost() == null ? "" : uri.getHost().toLowerCase(Locale.ROOT);
      ResourceHandler exact = handlers.get(scheme + "|" + host);
      return exact != null ? exact : handlers.get(scheme + "|");
    } catch (IllegalArgumentException e) {
      return null;
    }
  }

  private static ResourceResponse text(int status, String statusText, String message) {
    return ResourceResponse.of(status, "text/plain", message.getBytes(StandardCharsets.UTF_8))
        .withStatusText(statusText);
  }

  private static void closeQuietly(ResourceResponse response) {
    try {
      response.body().close();
    } catch (IOException e) {
      LOG.log(System.Logger.Level.DEBUG, "closing a resource body failed", e);
    }
  }

  // The request body: %XX escapes as bytes; a broken escape is a bad request.
  private static byte[] percentDecodeBytes(String text) {
    return tarnwick.cef.PercentCoding.decodeBytes(text);
  }
}
