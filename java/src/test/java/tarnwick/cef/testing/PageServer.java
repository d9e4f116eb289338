package tarnwick.cef.testing;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * A web server on 127.0.0.1 with the pages the real-page tests look at. Colours are chosen far apart
 * so that a lossy frame encoding cannot mix them up.
 *
 * <ul>
 *   <li>"/": background {@link #PAGE}; a button at (20, 20) of 160 x 60 in {@link #BUTTON} that
 *       turns {@link #BUTTON_CLICKED} when clicked; from y = 500 down a band in {@link #BAND}, so
 *       that scrolling by 300 shows the band at y = 300.
 *   <li>"/second": background {@link #SECOND}.
 *   <li>"/counter": background {@link #COUNTER}[n % 3] for its n-th request (never cached).
 *   <li>"/form": background {@link #PAGE}; a form with a white text field at (20, 20) of 300 x 50
 *       (black 36px text); below it from y = 100 a 50 px band showing the field's value ({@link
 *       #VALUE_FULL} for "hello world", {@link #VALUE_EDITED} for "hello wor", else {@link
 *       #VALUE_OTHER}), and from y = 150 one that turns {@link #SUBMITTED} when the form's submit
 *       handler has run with "hello wor".
 *   <li>"/events": background {@link #PAGE}, title {@link #EVENTS_TITLE}; a link to "/second" at
 *       (20, 120) of 200 x 40, a text field at (20, 200) of 200 x 40, and a script that makes
 *       {@code window.pageTitle = "x"} set the title.
 * </ul>
 */
public final class PageServer implements AutoCloseable {
  public static final int PAGE = 0x0080FF; // RGB
  public static final int BUTTON = 0xFF0000;
  public static final int BUTTON_CLICKED = 0x00C800;
  public static final int BAND = 0xFFC800;
  public static final int SECOND = 0x800080;
  public static final int[] COUNTER = {0x202020, 0xE0E0E0, 0x00A0A0};
  public static final int VALUE_OTHER = 0xFF0000;
  public static final int VALUE_FULL = 0xFFC800;
  public static final int VALUE_EDITED = 0x800080;
  public static final int SUBMITTED = 0x00C800;
  /** The text field of "/form". */
  public static final int FIELD_X = 20, FIELD_Y = 20, FIELD_WIDTH = 300, FIELD_HEIGHT = 50;
  public static final String EVENTS_TITLE = "Events page";
  /** Points inside the link and the field of "/events". */
  public static final int LINK_X = 100, LINK_Y = 140, EVENTS_FIELD_X = 100,
      EVENTS_FIELD_Y = 220;

  private static final String MAIN_PAGE = "<!DOCTYPE html><html><head><style>"
      + "html,body{margin:0;background:rgb(0,128,255);}"
      + "#button{position:absolute;left:20px;top:20px;width:160px;height:60px;border:0;"
      + "background:rgb(255,0,0);}"
      + "#band{position:absolute;left:0;top:500px;width:100%;height:2500px;"
      + "background:rgb(255,200,0);}"
      + "</style></head><body>"
      + "<button id=\"button\" onclick=\"this.style.background='rgb(0,200,0)'\"></button>"
      + "<div id=\"band\"></div></body></html>";

  private static final String FORM_PAGE = "<!DOCTYPE html><html><head><style>"
      + "html,body{margin:0;background:rgb(0,128,255);}"
      + "#field{position:absolute;left:20px;top:20px;width:300px;height:50px;border:0;padding:0;"
      + "margin:0;font:36px monospace;background:#fff;color:#000;outline:none}"
      + ".band{position:absolute;left:0;width:100%;height:50px;background:rgb(255,0,0)}"
      + "</style></head><body>"
      + "<form id=\"form\"><input id=\"field\"></form>"
      + "<div class=\"band\" id=\"value\" style=\"top:100px\"></div>"
      + "<div class=\"band\" id=\"submitted\" style=\"top:150px\"></div><script>"
      + "const field = document.getElementById('field');"
      + "field.addEventListener('input', () => {"
      + "  document.getElementById('value').style.background ="
      + "    field.value === 'hello world' ? 'rgb(255,200,0)'"
      + "    : field.value === 'hello wor' ? 'rgb(128,0,128)' : 'rgb(255,0,0)';"
      + "});"
      + "document.getElementById('form').addEventListener('submit', (e) => {"
      + "  e.preventDefault();"
      + "  if (field.value === 'hello wor')"
      + "    document.getElementById('submitted').style.background = 'rgb(0,200,0)';"
      + "});"
      + "</script></body></html>";
  private static final String EVENTS_PAGE = "<!DOCTYPE html><html><head><title>" + EVENTS_TITLE
      + "</title><style>"
      + "html,body{margin:0;background:rgb(0,128,255);}"
      + "#link{position:absolute;left:20px;top:120px;width:200px;height:40px;display:block;"
      + "background:rgb(255,0,0);}"
      + "#field{position:absolute;left:20px;top:200px;width:200px;height:40px;}"
      + "</style></head><body>"
      + "<a id=\"link\" href=\"/second\">next</a><input id=\"field\" type=\"text\">"
      + "<script>Object.defineProperty(window, 'pageTitle', "
      + "{set(value) { document.title = value; }});</script>"
      + "</body></html>";

  /** "/mouse": a paragraph, a range slider, a titled link, a field and a spot without menu. */
  public static final String MOUSE_TEXT = "hello drag world";
  public static final String MOUSE_LINK_TITLE = "Link title";
  public static final int TEXT_X = 20, TEXT_Y = 32, RANGE_LEFT = 20, RANGE_Y = 95,
      RANGE_WIDTH = 300, MOUSE_LINK_X = 100, MOUSE_LINK_Y = 160, MOUSE_FIELD_X = 100,
      MOUSE_FIELD_Y = 220, NO_MENU_X = 500, NO_MENU_Y = 70, PLAIN_X = 500, PLAIN_Y = 400;
  private static final String MOUSE_PAGE = "<!DOCTYPE html><html><head><title>Mouse</title><style>"
      + "html,body{margin:0;background:rgb(0,128,255);}"
      + "#text{position:absolute;left:20px;top:20px;margin:0;font:24px monospace;white-space:pre}"
      + "#range{position:absolute;left:20px;top:80px;width:300px;height:30px;margin:0}"
      + "#link{position:absolute;left:20px;top:140px;width:200px;height:40px;display:block;"
      + "background:rgb(255,0,0);}"
      + "#field{position:absolute;left:20px;top:200px;width:300px;height:40px;margin:0;"
      + "font:20px monospace}"
      + "#nomenu{position:absolute;left:400px;top:20px;width:200px;height:100px;"
      + "background:rgb(0,200,0)}"
      + "</style></head><body>"
      + "<p id=\"text\">" + MOUSE_TEXT + "</p>"
      + "<input id=\"range\" type=\"range\" min=\"0\" max=\"100\" value=\"0\">"
      + "<a id=\"link\" href=\"/second\" title=\"" + MOUSE_LINK_TITLE + "\">next</a>"
      + "<input id=\"field\" type=\"text\"><div id=\"nomenu\"></div><script>"
      + "window.lastDown = '';"
      + "document.addEventListener('mousedown', (e) => {"
      + "  window.lastDown = e.button + ',' + e.shiftKey + ',' + e.ctrlKey + ',' + e.altKey; });"
      + "document.getElementById('nomenu').addEventListener('contextmenu', (e) => e.preventDefault());"
      + "</script></body></html>";

  private final HttpServer server;
  private final AtomicInteger counterRequests = new AtomicInteger();

  public PageServer() throws IOException {
    server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
    server.createContext("/", exchange -> {
      String path = exchange.getRequestURI().getPath();
      switch (path) {
        case "/":
          send(exchange, 200, MAIN_PAGE);
          break;
        case "/form":
          send(exchange, 200, FORM_PAGE);
          break;
        case "/second":
          send(exchange, 200, solidPage(SECOND));
          break;
        case "/events":
          send(exchange, 200, EVENTS_PAGE);
          break;
        case "/mouse":
          send(exchange, 200, MOUSE_PAGE);
          break;
        case "/counter":
          send(exchange, 200, solidPage(COUNTER[counterRequests.getAndIncrement() % 3]));
          break;
        default:
          send(exchange, 404, "not found");
      }
    });
    server.start();
  }

  /** The URL of {@code path} on this server. */
  public String url(String path) {
    return "http://127.0.0.1:" + server.getAddress().getPort() + path;
  }

  public int counterRequests() {
    return counterRequests.get();
  }

  private static String solidPage(int rgb) {
    return "<!DOCTYPE html><html><body style=\"margin:0;background:rgb(" + (rgb >> 16 & 0xFF) + ","
        + (rgb >> 8 & 0xFF) + "," + (rgb & 0xFF) + ")\"></body></html>";
  }

  private static void send(HttpExchange exchange, int status, String body) throws IOException {
    byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
    exchange.getResponseHeaders().set("Content-Type", "text/html; charset=utf-8");
    exchange.getResponseHeaders().set("Cache-Control", "no-store");
    exchange.sendResponseHeaders(status, bytes.length);
    try (OutputStream out = exchange.getResponseBody()) {
      out.write(bytes);
    }
  }

  /** Whether {@code argb} is {@code rgb} within {@code tolerance} per channel. */
  public static boolean near(int argb, int rgb, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
      if (Math.abs((argb >> shift & 0xFF) - (rgb >> shift & 0xFF)) > tolerance) {
        return false;
      }
    }
    return true;
  }

  @Override
  public void close() {
    server.stop(0);
  }
}
