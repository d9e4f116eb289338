package tarnwick.cef.files;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * A local HTTP server for the file chooser and download pages: an upload page whose inputs report
 * the chosen files in the title, a download page with an {@code <a download>} of a blob, and
 * attachments (Content-Disposition) of known bytes, one of them slow so it can be cancelled.
 */
final class FileServer implements AutoCloseable {
  static final int BLOB_SIZE = 300_000;
  static final int ATTACHMENT_SIZE = 3_000_000;
  // Where the page's click targets are (view coordinates).
  static final int ONE_X = 150, ONE_Y = 30, MANY_X = 150, MANY_Y = 130;
  static final int BLOB_X = 100, BLOB_Y = 50, ATTACHMENT_X = 100, ATTACHMENT_Y = 150,
      SLOW_X = 100, SLOW_Y = 250;

  private static final String BOX = "position:absolute;left:0;width:300px;height:60px;";

  private static final String UPLOAD_PAGE = "<!DOCTYPE html><html><head><title>upload</title>"
      + "</head><body style=\"margin:0\">"
      + "<input type=file id=one accept=\".txt,image/*\" style=\"" + BOX + "top:0\">"
      + "<input type=file id=many multiple style=\"" + BOX + "top:100px\"><script>"
      + "function report(input) { input.addEventListener('change', () => { document.title ="
      + " input.id + ' ' + Array.from(input.files).map(f => f.name + ':' + f.size).join(',');"
      + " }); }"
      + "report(document.getElementById('one')); report(document.getElementById('many'));"
      + "</script></body></html>";

  private static final String DOWNLOAD_PAGE = "<!DOCTYPE html><html><head><title>downloads</title>"
      + "<style>a{position:absolute;left:0;width:300px;height:60px;display:block;"
      + "background:#f80}</style></head><body style=\"margin:0\">"
      + "<a id=blob download=\"../report.bin\" style=\"top:20px\">blob</a>"
      + "<a id=attachment href=\"/attachment\" style=\"top:120px\">attachment</a>"
      + "<a id=slow href=\"/slow\" style=\"top:220px\">slow</a><script>"
      + "const bytes = new Uint8Array(" + BLOB_SIZE + ");"
      + "for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + 3) & 255;"
      + "document.getElementById('blob').href = URL.createObjectURL(new Blob([bytes]));"
      + "</script></body></html>";

  private final HttpServer server;
  private final ExecutorService threads = Executors.newCachedThreadPool();

  FileServer() throws IOException {
    server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
    server.setExecutor(threads);
    server.createContext("/", exchange -> {
      switch (exchange.getRequestURI().getPath()) {
        case "/upload":
          page(exchange, UPLOAD_PAGE);
          break;
        case "/downloads":
          page(exchange, DOWNLOAD_PAGE);
          break;
        case "/attachment":
          attachment(exchange, "..\\..\\evil/report.bin", ATTACHMENT_SIZE, false);
          break;
        case "/slow":
          attachment(exchange, "slow.bin", ATTACHMENT_SIZE, true);
          break;
        default:
          exchange.sendResponseHeaders(404, -1);
          exchange.close();
      }
    });
    server.start();
  }

  /** Byte {@code index} of every served file. */
  static byte byteAt(long index) {
    return (byte) ((index * 7 + 3) & 0xFF);
  }

  String url(String path) {
    return "http://127.0.0.1:" + server.getAddress().getPort() + path;
  }

  private static void page(HttpExchange exchange, String body) throws IOException {
    byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
    exchange.getResponseHeaders().set("Content-Type", "text/html; charset=utf-8");
    exchange.sendResponseHeaders(200, bytes.length);
    try (OutputStream out = exchange.getResponseBody()) {
      out.write(bytes);
    }
  }

  // A slow one sends its first 64 KiB, then a piece every 200 ms (about a minute in all), so a
  // test can cancel it midway.
  private static void attachment(HttpExchange exchange, String name, int size, boolean slow)
      throws IOException {
    exchange.getResponseHeaders().set("Content-Type", "application/octet-stream");
    exchange.getResponseHeaders().set("Content-Disposition", "attachment; filename=\"" + name + "\"");
    exchange.sendResponseHeaders(200, size);
    byte[] piece = new byte[64 * 1024];
    try (OutputStream out = exchange.getResponseBody()) {
      for (int sent = 0; sent < size; ) {
        int n = Math.min(piece.length, size - sent);
        for (int i = 0; i < n; i++) {
          piece[i] = byteAt(sent + i);
        }
        out.write(piece, 0, n);
        out.flush();
        sent += n;
        if (slow && sent < size) {
          Thread.sleep(200);
        }
      }
    } catch (InterruptedException | IOException e) {
      // The browser cancelled it, or the server stops.
    }
  }

  @Override
  public void close() {
    server.stop(0);
    threads.shutdownNow();
  }
}
