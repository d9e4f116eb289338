package tarnwick.cef.demo;

import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;

/**
 * The bundled demo page (an animation, a button and a text field), served on 127.0.0.1 so that it
 * loads as a real page with an HTTP status. The constants say where the button and the field are
 * and how the button looks.
 */
public final class DemoPage implements AutoCloseable {
  public static final int WIDTH = 1280;
  public static final int HEIGHT = 720;
  /** A pixel inside the button, away from its text. */
  public static final int BUTTON_X = 100;
  public static final int BUTTON_Y = 140;
  public static final int BUTTON_RGB = 0xDC3232;
  public static final int CLICKED_RGB = 0x28AA50;
  /** The text field: its box, and a point inside it to click. */
  public static final int TEXT_LEFT = 80;
  public static final int TEXT_TOP = 320;
  public static final int TEXT_WIDTH = 400;
  public static final int TEXT_HEIGHT = 56;
  public static final int TEXT_X = 200;
  public static final int TEXT_Y = 348;
  /** Below the field a bar from x = TEXT_LEFT, 8 px per character of its value, up to 50. */
  public static final int TYPED_BAR_Y = 383;
  public static final int TYPED_BAR_RGB = 0x50A0FF;
  public static final int TYPED_BAR_UNIT = 8;
  public static final int TYPED_BAR_MAX = 50;
  /** Per-channel tolerance: frames may travel lossily encoded. */
  public static final int TOLERANCE = 24;

  private static final String RESOURCE = "/tarnwick/cef/demo/demo.html";

  private final HttpServer server;

  private DemoPage(HttpServer server) {
    this.server = server;
  }

  /** Serves the page on a free port of 127.0.0.1. */
  public static DemoPage start() throws IOException {
    byte[] page;
    try (InputStream in = DemoPage.class.getResourceAsStream(RESOURCE)) {
      if (in == null) {
        throw new IOException("the demo page " + RESOURCE + " is missing from the class path");
      }
      page = in.readAllBytes();
    }
    HttpServer server =
        HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
    server.createContext("/", exchange -> {
      boolean found = exchange.getRequestURI().getPath().equals("/");
      byte[] body = found ? page : "not found".getBytes(java.nio.charset.StandardCharsets.UTF_8);
      exchange.getResponseHeaders().set("Content-Type", "text/html; charset=utf-8");
      exchange.sendResponseHeaders(found ? 200 : 404, body.length);
      try (OutputStream out = exchange.getResponseBody()) {
        out.write(body);
      }
    });
    server.start();
    return new DemoPage(server);
  }

  public String url() {
    return "http://127.0.0.1:" + server.getAddress().getPort() + "/";
  }

  @Override
  public void close() {
    server.stop(0);
  }
}
