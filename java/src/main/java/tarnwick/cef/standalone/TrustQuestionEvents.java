package tarnwick.cef.standalone;

import tarnwick.cef.BrowserListener;
import tarnwick.cef.TrustQuestionDispatch;

/**
 * The program's questions of trust (subscriptions "permission", "auth", "certificate"): how their
 * payloads read and how they reach the listener. Payloads start with the question id; texts are
 * percent-encoded UTF-8, flags t/f:
 * <pre>
 *   browser_onPermissionRequest_ questionId|origin|permissionTypes|mediaTypes
 *   browser_onAuthRequest_       questionId|originUrl|isProxy|host|port|realm|scheme
 *   browser_onCertificateError_  questionId|errorCode|requestUrl|subject|issuer|validFromMillis|
 *                                validUntilMillis|sha256
 * </pre>
 * A question the listener does not take (false, a throw, a permission it cannot name) is refused
 * here, since the program handed it to this host: denied, cancelled, refused. Stateless; pumping
 * thread.
 */
final class TrustQuestionEvents {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private TrustQuestionEvents() {}

  // The listener did not take it: the refusal CEF gives, logged as the program would.
  private static void refuse(StandaloneBrowser browser, long questionId, int number, String what) {
    LOG.log(System.Logger.Level.INFO, what + ": the application does not take it");
    browser.answerQuestion(questionId, false, number, "", java.util.List.of(), false);
  }

  static boolean isEvent(String prefix) {
    switch (prefix) {
      case "browser_onPermissionRequest_":
      case "browser_onAuthRequest_":
      case "browser_onCertificateError_":
        return true;
      default:
        return false;
    }
  }

  /** Reads and delivers one of them; a payload that does not read throws IllegalArgumentException. */
  static void deliver(StandaloneBrowser browser, BrowserListener listener, String prefix,
      String payload) {
    String[] f = payload.split("\\|", -1);
    long questionId = Long.parseLong(f[0]);
    switch (prefix) {
      case "browser_onPermissionRequest_": {
        expect(f, 4, "questionId|origin|permissionTypes|mediaTypes", payload);
        int permissionTypes = Integer.parseUnsignedInt(f[2]);
        int mediaTypes = Integer.parseUnsignedInt(f[3]);
        if (!TrustQuestionDispatch.permission(browser, listener, browser, questionId,
            decode(f[1]), permissionTypes, mediaTypes)) {
          // CEF's cef_permission_request_result_t DENY.
          refuse(browser, questionId, 1, "permission request of " + decode(f[1]) + " denied");
        }
        break;
      }
      case "browser_onAuthRequest_": {
        expect(f, 7, "questionId|originUrl|isProxy|host|port|realm|scheme", payload);
        if (!TrustQuestionDispatch.auth(browser, listener, browser, questionId, decode(f[1]),
            "t".equals(f[2]), decode(f[3]), Integer.parseInt(f[4]), decode(f[5]),
            decode(f[6]))) {
          refuse(browser, questionId, 0, "login for " + decode(f[3]) + " cancelled");
        }
        break;
      }
      case "browser_onCertificateError_": {
        expect(f, 8, "questionId|errorCode|requestUrl|subject|issuer|validFrom|validUntil|sha256",
            payload);
        if (!TrustQuestionDispatch.certificate(browser, listener, browser, questionId,
            Integer.parseInt(f[1]), decode(f[2]), decode(f[3]), decode(f[4]),
            Long.parseLong(f[5]), Long.parseLong(f[6]), f[7])) {
          refuse(browser, questionId, 0, "certificate error " + f[1] + " refused");
        }
        break;
      }
      default:
        throw new IllegalArgumentException("not a question of trust: " + prefix);
    }
  }

  private static void expect(String[] fields, int count, String shape, String payload) {
    if (fields.length != count) {
      throw new IllegalArgumentException("payload must be " + shape + ": " + payload);
    }
  }

  private static String decode(String text) {
    return PageEvents.percentDecode(text);
  }
}
