package tarnwick.cef.trust;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.time.Instant;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.HexFormat;
import java.util.List;
import java.util.Set;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.AuthCallback;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.CertificateCallback;
import tarnwick.cef.CertificateInfo;
import tarnwick.cef.Permission;
import tarnwick.cef.PermissionCallback;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Permissions, logins and certificate errors in both modes with the synthetic engine, whose page
 * scripts and URL parameters ask them deterministically (engine/SyntheticEngine.h): a script
 * "permission:n" or "media:n" asks for CEF's bits n and shows the answer in the title; a URL with
 * "auth=realm" asks for a login, one with "certerror=code" asks about its certificate first.
 */
class TrustQuestionsTest {
  static final String ORIGIN = "http://example.org";

  @TempDir Path extractionDir;

  /** Records titles and loads, and answers each question with the function given for it. */
  static final class Listener implements BrowserListener {
    final List<String> events = new ArrayList<>(); // guarded by this
    volatile Function<Set<Permission>, String> permissionAnswer;
    volatile boolean login;
    volatile boolean allowCertificate;
    volatile PermissionCallback lastPermission;
    volatile CertificateInfo lastCertificate;
    volatile String lastAuth;

    synchronized void add(String event) {
      events.add(event);
    }

    synchronized boolean has(String event) {
      return events.contains(event);
    }

    synchronized long count(String prefix) {
      return events.stream().filter(e -> e.startsWith(prefix)).count();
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
      add("loadError " + errorCode + " " + errorText);
    }

    @Override
    public boolean onPermissionRequest(Browser browser, String origin, Set<Permission> permissions,
        PermissionCallback callback) {
      Function<Set<Permission>, String> answer = permissionAnswer;
      if (answer == null) {
        return false;
      }
      add("asked " + origin + " " + permissions);
      lastPermission = callback;
      switch (answer.apply(permissions)) {
        case "grant":
          callback.grant();
          break;
        case "deny":
          callback.deny();
          break;
        case "dismiss":
          callback.dismiss();
          break;
        default:
          break; // answered later by the test
      }
      return true;
    }

    @Override
    public boolean onAuthRequest(Browser browser, String originUrl, boolean isProxy, String host,
        int port, String realm, String scheme, AuthCallback callback) {
      lastAuth = host + ":" + port + " " + realm + " " + scheme + " " + isProxy;
      if (login) {
        callback.cont("alice", "s3cret-pass");
      } else {
        callback.cancel();
      }
      return true;
    }

    @Override
    public boolean onCertificateError(Browser browser, int errorCode, String requestUrl,
        CertificateInfo certificate, CertificateCallback callback) {
      lastCertificate = certificate;
      if (!allowCertificate) {
        return false;
      }
      callback.allow();
      return true;
    }
  }

  private CefRuntime start(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    return CefRuntimes.create(mode, extractionDir);
  }

  private static Browser open(CefRuntime runtime, String url, Listener listener) {
    Browser browser = runtime.createBrowser(url, new TestPeer(40, 30), listener);
    pumpUntil(runtime, "browser ready", browser::isReady);
    pumpUntil(runtime, "first load", () -> listener.has("loadEnd 200"));
    return browser;
  }

  private static void await(CefRuntime runtime, Listener listener, String event) {
    pumpUntil(runtime, event + " (events " + listener.events + ")", () -> listener.has(event));
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void permissionsAreAnsweredAsTheListenerDecides(CefRuntime.Mode mode) throws Exception {
    Listener listener = new Listener();
    listener.permissionAnswer = set -> set.contains(Permission.GEOLOCATION) ? "grant"
        : set.contains(Permission.CAMERA) ? "deny"
        : set.contains(Permission.CLIPBOARD_READ) ? "dismiss" : "later";
    try (CefRuntime runtime = start(mode)) {
      Browser browser = open(runtime, ORIGIN + "/page", listener);
      // GEOLOCATION | NOTIFICATIONS as a prompt; CAMERA and MICROPHONE as media capture.
      browser.executeJavaScript("permission:" + (256 | 32768));
      await(runtime, listener, "title permission " + ORIGIN + " accept");
      assertTrue(listener.has("asked " + ORIGIN + " [GEOLOCATION, NOTIFICATIONS]"));
      browser.executeJavaScript("media:3");
      await(runtime, listener, "title media " + ORIGIN + " 0");
      assertTrue(listener.has("asked " + ORIGIN + " [CAMERA, MICROPHONE]"));
      browser.executeJavaScript("permission:16");
      await(runtime, listener, "title permission " + ORIGIN + " dismiss");
      // An answer twice is the application's error and changes nothing.
      assertThrows(IllegalStateException.class, () -> listener.lastPermission.grant());

      // A question left open goes with its page: the late grant is ignored.
      browser.executeJavaScript("permission:" + (1 << 17));
      pumpUntil(runtime, "pointer lock asked",
          () -> listener.has("asked " + ORIGIN + " [POINTER_LOCK]"));
      PermissionCallback open = listener.lastPermission;
      browser.loadURL("http://example.org/next");
      pumpUntil(runtime, "next page", () -> listener.has("title http://example.org/next"));
      long seen = listener.count("title permission");
      open.grant();
      runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(300));
      assertEquals(seen, listener.count("title permission"), "a late answer reached the page");
      browser.close();
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void withoutAListenerThatTakesThemEveryPermissionIsDenied(CefRuntime.Mode mode)
      throws Exception {
    Listener listener = new Listener();
    try (CefRuntime runtime = start(mode)) {
      Browser browser = open(runtime, ORIGIN + "/page", listener);
      browser.executeJavaScript("permission:256");
      await(runtime, listener, "title permission " + ORIGIN + " deny");
      browser.executeJavaScript("media:1");
      await(runtime, listener, "title media " + ORIGIN + " 0");
      if (mode == CefRuntime.Mode.IN_PROCESS) {
        // Out-of-process the host refuses what its listener declines (logged on the Java side).
        assertTrue(Waits.logContains(extractionDir, "permission request of " + ORIGIN
            + " denied: the application does not take it"));
      }
      browser.close();
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aLoginGetsTheListenersCredentialsAndACancelShowsTheRefusal(CefRuntime.Mode mode)
      throws Exception {
    Listener listener = new Listener();
    listener.login = true;
    try (CefRuntime runtime = start(mode)) {
      Browser browser = open(runtime, ORIGIN + "/page", listener);
      browser.loadURL(ORIGIN + ":8080/secret?auth=Test%20Realm");
      // The page shows the user and the password's length, never the password.
      await(runtime, listener, "title auth alice 11");
      assertEquals("example.org:8080 Test Realm basic false", listener.lastAuth);
      listener.login = false;
      browser.loadURL(ORIGIN + "/other?auth=Other");
      await(runtime, listener, "loadEnd 401");
      browser.close();
    }
    for (String line : Waits.debugLog(extractionDir)) {
      assertFalse(line.contains("s3cret-pass"), "password in debug.log: " + line);
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aCertificateErrorIsRefusedByDefaultAndLoadsWhenAllowed(CefRuntime.Mode mode)
      throws Exception {
    Listener listener = new Listener();
    try (CefRuntime runtime = start(mode)) {
      Browser browser = open(runtime, ORIGIN + "/page", listener);
      browser.loadURL("https://example.org/x?certerror=-202");
      await(runtime, listener, "loadError -202 net::ERR_CERT_AUTHORITY_INVALID");
      CertificateInfo info = listener.lastCertificate;
      assertEquals("example.org", info.subject());
      assertEquals("Synthetic Test CA", info.issuer());
      assertEquals(Instant.parse("2025-01-01T00:00:00Z"), info.validFrom());
      assertEquals(Instant.parse("2035-01-01T00:00:00Z"), info.validUntil());
      byte[] digest = MessageDigest.getInstance("SHA-256")
          .digest("synthetic certificate example.org".getBytes(StandardCharsets.UTF_8));
      assertEquals(HexFormat.of().formatHex(digest), info.sha256Fingerprint());

      listener.allowCertificate = true;
      browser.loadURL("https://example.org/y?certerror=-201&title=allowed");
      await(runtime, listener, "title allowed");
      browser.close();
    }
  }

  @Test
  void permissionNamesAndBitsThatAreUnknownAreRefusedClearly() {
    assertEquals(EnumSet.of(Permission.GEOLOCATION, Permission.MICROPHONE),
        Permission.fromCef(256, 1));
    assertEquals(Permission.CLIPBOARD_READ, Permission.forName("clipboard-read"));
    IllegalArgumentException name =
        assertThrows(IllegalArgumentException.class, () -> Permission.forName("teleport"));
    assertTrue(name.getMessage().contains("unknown permission \"teleport\""));
    IllegalArgumentException bits =
        assertThrows(IllegalArgumentException.class, () -> Permission.fromCef(1 << 30, 0));
    assertTrue(bits.getMessage().contains("0x40000000"));
  }
}
