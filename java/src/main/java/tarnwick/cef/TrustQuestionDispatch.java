package tarnwick.cef;

import java.util.Collections;
import java.util.Set;

/**
 * The questions of trust (permissions, logins, certificate errors) as both runtimes hand them to
 * a listener: the callback objects over the browser's {@link QuestionAnswerer}, and what a
 * listener that throws or cannot be asked means. For the runtimes; applications use {@link
 * BrowserListener}. Each method returns whether the listener took the question; false leaves it
 * to the caller, which gives CEF's default (denied, cancelled, refused). Stateless; called on the
 * runtime's pumping thread.
 */
public final class TrustQuestionDispatch {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private TrustQuestionDispatch() {}

  /**
   * Permission request {@code questionId} of {@code origin} for CEF's prompt bits {@code
   * permissionTypes} or media bits {@code mediaTypes}. A request naming a permission {@link
   * Permission} does not know is not put to the listener (WARNING): it is denied.
   */
  public static boolean permission(Browser browser, BrowserListener listener,
      QuestionAnswerer answerer, long questionId, String origin, int permissionTypes,
      int mediaTypes) {
    Set<Permission> permissions;
    try {
      permissions = Permission.fromCef(permissionTypes, mediaTypes);
    } catch (IllegalArgumentException e) {
      LOG.log(System.Logger.Level.WARNING, "permission request of " + origin + " denied: "
          + e.getMessage());
      return false;
    }
    PermissionCallback callback = new PermissionCallback(answerer, questionId);
    return ask("onPermissionRequest",
        () -> listener.onPermissionRequest(browser, origin, Collections.unmodifiableSet(permissions), callback));
  }

  /** Login request {@code questionId}. */
  public static boolean auth(Browser browser, BrowserListener listener, QuestionAnswerer answerer,
      long questionId, String originUrl, boolean isProxy, String host, int port, String realm,
      String scheme) {
    AuthCallback callback = new AuthCallback(answerer, questionId);
    return ask("onAuthRequest", () -> listener.onAuthRequest(browser, originUrl, isProxy, host,
        port, realm, scheme, callback));
  }

  /** Certificate error {@code questionId}; times are Unix milliseconds (0 unknown). */
  public static boolean certificate(Browser browser, BrowserListener listener,
      QuestionAnswerer answerer, long questionId, int errorCode, String requestUrl,
      String subject, String issuer, long validFromMillis, long validUntilMillis, String sha256) {
    CertificateInfo info =
        CertificateInfo.of(subject, issuer, validFromMillis, validUntilMillis, sha256);
    CertificateCallback callback = new CertificateCallback(answerer, questionId);
    return ask("onCertificateError",
        () -> listener.onCertificateError(browser, errorCode, requestUrl, info, callback));
  }

  private interface Question {
    boolean ask();
  }

  // The listener's failure is the application's: logged, and the question gets the default.
  private static boolean ask(String event, Question question) {
    try {
      return question.ask();
    } catch (RuntimeException e) {
      LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
      return false;
    }
  }
}
