package tarnwick.cef.standalone;

import java.util.ArrayList;
import java.util.List;
import tarnwick.cef.BeforeDownloadCallback;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.DownloadItem;
import tarnwick.cef.DownloadItemCallback;
import tarnwick.cef.FileDialogCallback;
import tarnwick.cef.FileDialogMode;

/**
 * The program's file choosers and downloads (subscriptions "filedialog" and "download"): how their
 * payloads read and how they reach the listener. Payloads start with the question id; texts are
 * percent-encoded UTF-8, flags t/f:
 * <pre>
 *   browser_onFileDialog_      questionId|mode|title|defaultPath[|acceptFilter...]
 *   browser_onBeforeDownload_  questionId|item|suggestedName
 *   browser_onDownloadUpdated_ questionId|item
 *   item = downloadId|url|suggestedName|mimeType|fullPath|receivedBytes|totalBytes|
 *          percentComplete|inProgress|complete|canceled
 * </pre>
 * A question the listener does not take (false, or a throw) is answered with a cancel here, since
 * the program handed it to this host. Stateless; pumping thread.
 */
final class FileQuestionEvents {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");
  private static final int ITEM_FIELDS = 11;

  private FileQuestionEvents() {}

  static boolean isEvent(String prefix) {
    switch (prefix) {
      case "browser_onFileDialog_":
      case "browser_onBeforeDownload_":
      case "browser_onDownloadUpdated_":
        return true;
      default:
        return false;
    }
  }

  /** Reads and delivers one of them; a payload that does not read throws IllegalArgumentException. */
  static void deliver(StandaloneBrowser browser, BrowserListener listener, String prefix,
      String payload) {
    String[] fields = payload.split("\\|", -1);
    long questionId = Long.parseLong(fields[0]);
    switch (prefix) {
      case "browser_onFileDialog_": {
        if (fields.length < 4) {
          throw new IllegalArgumentException(
              "file dialog must be questionId|mode|title|defaultPath[|filter...]: " + payload);
        }
        List<String> filters = new ArrayList<>();
        for (int i = 4; i < fields.length; i++) {
          filters.add(percentDecode(fields[i]));
        }
        FileDialogCallback callback =
            new FileDialogCallback(browser, questionId, browser.questions.track(questionId));
        boolean taken = ask(() -> listener.onFileDialog(browser,
            FileDialogMode.fromCefValue(Integer.parseInt(fields[1])), percentDecode(fields[2]),
            percentDecode(fields[3]), List.copyOf(filters), callback), prefix);
        if (!taken) {
          browser.questions.forget(questionId);
          callback.cancel();
        }
        break;
      }
      case "browser_onBeforeDownload_": {
        if (fields.length != ITEM_FIELDS + 2) {
          throw new IllegalArgumentException(
              "download must be questionId|item|suggestedName: " + payload);
        }
        DownloadItem item = item(fields);
        BeforeDownloadCallback callback =
            new BeforeDownloadCallback(browser, questionId, browser.questions.track(questionId));
        String suggested = percentDecode(fields[ITEM_FIELDS + 1]);
        if (!ask(() -> listener.onBeforeDownload(browser, item, suggested, callback), prefix)) {
          browser.questions.forget(questionId);
          callback.cancel();
        }
        break;
      }
      case "browser_onDownloadUpdated_": {
        if (fields.length != ITEM_FIELDS + 1) {
          throw new IllegalArgumentException("download update must be questionId|item: " + payload);
        }
        DownloadItem item = item(fields);
        listener.onDownloadUpdated(browser, item, new DownloadItemCallback(browser, questionId));
        break;
      }
      default:
        throw new IllegalArgumentException("not a file question: " + prefix);
    }
  }

  private interface Question {
    boolean ask();
  }

  // The listener's failure is the application's: logged, and the question is cancelled.
  private static boolean ask(Question question, String prefix) {
    try {
      return question.ask();
    } catch (RuntimeException e) {
      LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + prefix, e);
      return false;
    }
  }

  private static DownloadItem item(String[] f) {
    return new DownloadItem(Integer.parseUnsignedInt(f[1]), percentDecode(f[2]),
        percentDecode(f[3]), percentDecode(f[4]), percentDecode(f[5]), Long.parseLong(f[6]),
        Long.parseLong(f[7]), Integer.parseInt(f[8]), "t".equals(f[9]), "t".equals(f[10]),
        "t".equals(f[11]));
  }

  /** Decodes %XX escapes as UTF-8; a broken escape throws IllegalArgumentException. */
  static String percentDecode(String text) {
    return PageEvents.percentDecode(text);
  }
}
