package tarnwick.cef.trust;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import com.sun.net.httpserver.BasicAuthenticator;
import com.sun.net.httpserver.HttpContext;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import com.sun.net.httpserver.HttpsConfigurator;
import com.sun.net.httpserver.HttpsServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.TimeUnit;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.AuthCallback;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.CertificateCallback;
import tarnwick.cef.CertificateInfo;
import tarnwick.cef.Permission;
import tarnwick.cef.PermissionCallback;
import tarnwick.cef.testing.ExtractionDirs;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Permissions, logins and certificate errors of real pages through headless Chromium, the same
 * checks in each mode (the subclasses): a loopback HTTP server (a page calling the permission
 * APIs, a page behind Basic auth) and a loopback HTTPS server with a self-signed certificate made
 * with keytool for the run. Pages report what they got in their title.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class TrustPageChecks {
  static final String PASSWORD = "pw-" + Long.toHexString(new SecureRandom().nextLong());

  private Path extractionDir;
  private HttpServer server;
  private HttpsServer secureServer;
  private CefRuntime runtime;
  private final List<Browser> opened = new ArrayList<>();

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void start() throws Exception {
    extractionDir = ExtractionDirs.chromium("tavrel-trust-" + mode().name().toLowerCase() + "-");
    InetSocketAddress loopback = new InetSocketAddress(InetAddress.getLoopbackAddress(), 0);
    server = HttpServer.create(loopback, 0);
    server.createContext("/perm", exchange -> send(exchange, 200, PERMISSION_PAGE));
    HttpContext secret = server.createContext("/secret",
        exchange -> send(exchange, 200, "<title>welcome alice</title>in"));
    secret.setAuthenticator(new BasicAuthenticator("Test Realm") {
      @Override
      public boolean checkCredentials(String user, String password) {
        return "alice".equals(user) && PASSWORD.equals(password);
      }
    });
    server.start();
    secureServer = HttpsServer.create(loopback, 0);
    secureServer.setHttpsConfigurator(new HttpsConfigurator(selfSigned()));
    secureServer.createContext("/", exchange -> send(exchange, 200, "<title>secure</title>ok"));
    secureServer.start();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  // A key pair and self-signed certificate for localhost, made by the JDK's keytool.
  private SSLContext selfSigned() throws Exception {
    Path store = extractionDir.resolve("test-server.p12");
    char[] secret = Long.toHexString(new SecureRandom().nextLong()).toCharArray();
    Path keytool = Path.of(System.getProperty("java.home"), "bin", "keytool");
    Process p = new ProcessBuilder(keytool.toString(), "-genkeypair", "-alias", "server",
        "-keyalg", "RSA", "-keysize", "2048", "-validity", "2", "-dname", "CN=localhost",
        "-ext", "SAN=dns:localhost,ip:127.0.0.1", "-storetype", "PKCS12", "-keystore",
        store.toString(), "-storepass", new String(secret))
        .redirectErrorStream(true).start();
    p.getInputStream().readAllBytes();
    assertTrue(p.waitFor(60, TimeUnit.SECONDS) && p.exitValue() == 0, "keytool failed");
    KeyStore keys = KeyStore.getInstance("PKCS12");
    try (InputStream in = Files.newInputStream(store)) {
      keys.load(in, secret);
    }
    KeyManagerFactory factory = KeyManagerFactory.getInstance("SunX509");
    factory.init(keys, secret);
    SSLContext context = SSLContext.getInstance("TLS");
    context.init(factory.getKeyManagers(), null, null);
    return context;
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

  // Each function sets the title to what the page got.
  static final String PERMISSION_PAGE = "<!DOCTYPE html><title>ready</title><script>\n"
      + "function show(t) { document.title = t; }\n"
      + "function geo() { navigator.geolocation.getCurrentPosition(() => show('geo ok'),"
      + " e => show('geo error ' + e.code), {timeout: 3000}); }\n"
      + "function notif() { Notification.requestPermission().then(r => show('notif ' + r)); }\n"
      + "function media() { navigator.mediaDevices.getUserMedia({video: true, audio: true})"
      + ".then(() => show('media ok'), e => show('media ' + e.name)); }\n"
      + "function clip() { navigator.clipboard.readText().then(() => show('clip ok'),"
      + " e => show('clip ' + e.name)); }\n"
      + "</script>";

  @AfterAll
  void stop() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (server != null) {
      server.stop(0);
    }
    if (secureServer != null) {
      secureServer.stop(0);
    }
    ExtractionDirs.delete(extractionDir);
  }

  @AfterEach
  void closeBrowsers() {
    for (Browser b : opened) {
      b.close();
    }
    opened.clear();
  }

  /** Records titles and load results; answers questions as the test sets it up. */
  static final class Listener implements BrowserListener {
    final List<String> events = new ArrayList<>(); // guarded by this
    final Map<Permission, Boolean> decisions = new ConcurrentHashMap<>();
    volatile boolean takePermissions;
    volatile Boolean login; // null: not taken
    volatile boolean allowCertificates;
    volatile CertificateInfo certificate;

    synchronized void add(String event) {
      events.add(event);
    }

    synchronized String lastTitle() {
      for (int i = events.size() - 1; i >= 0; i--) {
        if (events.get(i).startsWith("title ")) {
          return events.get(i).substring(6);
        }
      }
      return "";
    }

    synchronized boolean has(String event) {
      return events.contains(event);
    }

    @Override
    public void onTitleChange(Browser browser, String title) {
      add("title " + title);
    }

    @Override
    public void onLoadEnd(Browser browser, int httpStatusCode) {
      add("loadEnd " + httpStatusCode);
    }

    @Override
    public void onLoadError(Browser browser, int errorCode, String errorText, String failedUrl) {
      add("loadError " + errorCode);
    }

    @Override
    public boolean onPermissionRequest(Browser browser, String origin, Set<Permission> permissions,
        PermissionCallback callback) {
      if (!takePermissions) {
        return false;
      }
      add("asked " + origin + " " + permissions);
      if (permissions.stream().allMatch(p -> decisions.getOrDefault(p, false))) {
        callback.grant();
      } else {
        callback.deny();
      }
      return true;
    }

    @Override
    public boolean onAuthRequest(Browser browser, String originUrl, boolean isProxy, String host,
        int port, String realm, String scheme, AuthCallback callback) {
      Boolean answer = login;
      if (answer == null) {
        return false;
      }
      add("login " + host + " " + realm + " " + scheme + " " + isProxy);
      if (answer) {
        callback.cont("alice", PASSWORD);
      } else {
        callback.cancel();
      }
      return true;
    }

    @Override
    public boolean onCertificateError(Browser browser, int errorCode, String requestUrl,
        CertificateInfo info, CertificateCallback callback) {
      add("certificate " + errorCode);
      certificate = info;
      if (!allowCertificates) {
        return false;
      }
      callback.allow();
      return true;
    }
  }

  private Browser open(String url, Listener listener) {
    Browser browser = runtime.createBrowser(url, new TestPeer(320, 240), listener);
    opened.add(browser);
    pumpUntil(runtime, "browser ready", browser::isReady);
    return browser;
  }

  private String run(Browser browser, Listener listener, String function) {
    listener.add("title ready");
    browser.executeJavaScript(function + "()");
    pumpUntil(runtime, function + " answered (events " + listener.events + ")",
        () -> !listener.lastTitle().equals("ready"));
    return listener.lastTitle();
  }

  private String origin() {
    return "http://127.0.0.1:" + server.getAddress().getPort();
  }

  @Test
  void permissionsAreAnsweredAsTheListenerDecides() {
    Listener listener = new Listener();
    listener.takePermissions = true;
    listener.decisions.put(Permission.GEOLOCATION, true);
    listener.decisions.put(Permission.NOTIFICATIONS, false);
    listener.decisions.put(Permission.CLIPBOARD_READ, true);
    Browser browser = open(origin() + "/perm", listener);
    pumpUntil(runtime, "the page", () -> listener.has("title ready"));

    assertNotEquals("geo error 1", run(browser, listener, "geo"), listener.events::toString);
    assertEquals("notif denied", run(browser, listener, "notif"));
    assertEquals("media NotAllowedError", run(browser, listener, "media"));
    assertEquals("clip ok", run(browser, listener, "clip"));
    listener.decisions.put(Permission.CAMERA, true);
    listener.decisions.put(Permission.MICROPHONE, true);
    // Granted; this headless Chromium has no capture devices to give.
    assertNotEquals("media NotAllowedError", run(browser, listener, "media"));
    assertTrue(listener.has("asked " + origin() + " [GEOLOCATION]"), listener.events::toString);
    assertTrue(listener.has("asked " + origin() + " [NOTIFICATIONS]"));
    assertTrue(listener.has("asked " + origin() + " [CAMERA, MICROPHONE]"));
    assertTrue(listener.has("asked " + origin() + " [CLIPBOARD_READ]"));
  }

  @Test
  void withoutAListenerThatTakesThemEveryPermissionIsDenied() {
    Listener listener = new Listener();
    // The port differs from the other test's origin only if the server does; a fresh origin:
    Browser browser = open("http://localhost:" + server.getAddress().getPort() + "/perm",
        listener);
    pumpUntil(runtime, "the page", () -> listener.has("title ready"));
    assertEquals("geo error 1", run(browser, listener, "geo"));
    assertEquals("notif denied", run(browser, listener, "notif"));
    assertEquals("media NotAllowedError", run(browser, listener, "media"));
    assertEquals("clip NotAllowedError", run(browser, listener, "clip"));
  }

  @Test
  void aLoginGetsTheListenersCredentialsAndACancelShowsThe401() {
    Listener listener = new Listener();
    listener.login = true;
    open(origin() + "/secret", listener);
    pumpUntil(runtime, "the page behind the login (events " + listener.events + ")",
        () -> listener.has("title welcome alice"));
    assertTrue(listener.has("login 127.0.0.1 Test Realm basic false"), listener.events::toString);

    Listener refusing = new Listener();
    refusing.login = false;
    open("http://localhost:" + server.getAddress().getPort() + "/secret", refusing);
    pumpUntil(runtime, "the 401 (events " + refusing.events + ")",
        () -> refusing.has("loadEnd 401"));
    for (Browser b : opened) {
      b.close();
    }
    opened.clear();
    for (String line : Waits.debugLog(extractionDir)) {
      assertFalse(line.contains(PASSWORD), "the password in debug.log: " + line);
    }
  }

  @Test
  void aSelfSignedCertificateIsRefusedByDefaultAndServedWhenAllowed() {
    int port = secureServer.getAddress().getPort();
    Listener refusing = new Listener();
    open("https://127.0.0.1:" + port + "/", refusing);
    pumpUntil(runtime, "the refusal (events " + refusing.events + ")",
        () -> refusing.has("loadError -202"));
    assertTrue(refusing.has("certificate -202"));

    Listener allowing = new Listener();
    allowing.allowCertificates = true;
    open("https://localhost:" + port + "/", allowing);
    pumpUntil(runtime, "the page (events " + allowing.events + ")",
        () -> allowing.has("title secure"));
  }
}
