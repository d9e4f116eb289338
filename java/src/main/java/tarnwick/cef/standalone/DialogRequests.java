package tarnwick.cef.standalone;

import tarnwick.cef.BrowserListeners;
import tarnwick.cef.JSDialogCallback;
import tarnwick.cef.JSDialogType;
import tarnwick.cef.PercentCoding;
import tarnwick.cef.PopupAction;
import tarnwick.cef.PopupFeatures;

/**
 * The program's dialog, new-window and life-span requests (opt-in: "jsdialog" and "newwindow"),
 * answered on the pumping thread from the browser's listener. Dialogs are not waited for: the
 * request is answered at once and the listener answers the question later with
 * "browser_answer_". A popup's answer is waited for: "cancel", "here" or the new browser.
 */
final class DialogRequests {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private DialogRequests() {}

  /** The answer about a browser closed here already; null when {@code prefix} is none of these. */
  static String closedAnswer(String prefix) {
    switch (prefix) {
      case "browser_onBeforePopup_":
        return "cancel";
      case "browser_onJSDialog_":
      case "browser_onBeforeUnloadDialog_":
      case "browser_onQuestionWithdrawn_":
      case "browser_onAfterCreated_":
      case "browser_onBeforeClose_":
        return "";
      default:
        return null;
    }
  }

  /** Answers {@code prefix} for {@code browser}; null when the request is none of these. */
  static String answer(StandaloneBrowser browser, String prefix, String payload) {
    switch (prefix) {
      case "browser_onJSDialog_":
        jsDialog(browser, payload);
        return "";
      case "browser_onBeforeUnloadDialog_":
        beforeUnload(browser, payload);
        return "";
      case "browser_onQuestionWithdrawn_":
        // One withdrawal for every kind of question: a dialog's, a menu's, a chooser's, a query.
        return browser.answerQuestionWithdrawn(payload);
      case "browser_onBeforePopup_":
        return popup(browser, payload);
      case "browser_onAfterCreated_": {
        browser.bufferFileMapped();
        browser.listener(); // tells the listeners, unless an earlier event of the browser did
        return "";
      }
      case "browser_onBeforeClose_":
        browser.closedByPage();
        return "";
      default:
        return null;
    }
  }

  // questionId|type|originUrl|message|defaultPrompt
  private static void jsDialog(StandaloneBrowser browser, String payload) {
    String[] fields = payload.split("\\|", -1);
    if (fields.length != 5) {
      throw new IllegalArgumentException("dialog must be id|type|origin|message|prompt: " + payload);
    }
    long id = Long.parseLong(fields[0]);
    JSDialogType type = JSDialogType.fromCefValue(Integer.parseInt(fields[1]));
    JSDialogCallback callback = new JSDialogCallback(browser, id, browser.questions.track(id));
    BrowserListeners listeners = browser.listener();
    boolean taken = false;
    if (listeners != null) {
      taken = listeners.onJSDialog(browser, type, percentDecode(fields[2]),
          percentDecode(fields[3]), percentDecode(fields[4]), callback);
    }
    if (!taken) {
      browser.questions.forget(id);
      LOG.log(System.Logger.Level.INFO, "JavaScript " + type.name().toLowerCase()
          + " not answered by the application: "
          + (type == JSDialogType.ALERT ? "acknowledged" : "cancelled"));
      callback.proceed(type == JSDialogType.ALERT, "");
    }
  }

  // questionId|isReload|message
  private static void beforeUnload(StandaloneBrowser browser, String payload) {
    String[] fields = payload.split("\\|", -1);
    if (fields.length != 3) {
      throw new IllegalArgumentException("leave-page question must be id|reload|message: "
          + payload);
    }
    long id = Long.parseLong(fields[0]);
    JSDialogCallback callback = new JSDialogCallback(browser, id, browser.questions.track(id));
    BrowserListeners listeners = browser.listener();
    boolean taken = false;
    if (listeners != null) {
      taken = listeners.onBeforeUnloadDialog(
          browser, percentDecode(fields[2]), "t".equals(fields[1]), callback);
    }
    if (!taken) {
      browser.questions.forget(id);
      LOG.log(System.Logger.Level.INFO,
          "leave-page question not answered by the application: the page is left");
      callback.proceed(true, "");
    }
  }

  // targetUrl|targetFrameName|userGesture|disposition|x|y|width|height
  private static String popup(StandaloneBrowser browser, String payload) {
    String[] fields = payload.split("\\|", -1);
    if (fields.length != 8) {
      throw new IllegalArgumentException("popup must have 8 fields: " + payload);
    }
    String url = percentDecode(fields[0]);
    BrowserListeners listeners = browser.listener();
    PopupAction action = null;
    if (listeners != null) {
      action = listeners.onBeforePopup(browser, url, percentDecode(fields[1]),
          "t".equals(fields[2]), new PopupFeatures(
              number(fields[4]), number(fields[5]), number(fields[6]), number(fields[7])));
    }
    if (action == null) {
      LOG.log(System.Logger.Level.INFO,
          "popup " + url + " not answered by the application: cancelled");
      return "cancel";
    }
    switch (action.kind()) {
      case LOAD_HERE:
        return "here";
      case NEW_BROWSER:
        return browser.host().preparePopupBrowser(action.peer(), action.listeners());
      default:
        return "cancel";
    }
  }

  private static Integer number(String field) {
    return field.isEmpty() ? null : Integer.valueOf(field.trim());
  }

  /** Decodes %XX escapes (UTF-8); other characters, and broken escapes, stand for themselves. */
  static String percentDecode(String text) {
    return PercentCoding.decodeLenient(text);
  }
}
