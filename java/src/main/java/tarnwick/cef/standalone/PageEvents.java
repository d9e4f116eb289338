package tarnwick.cef.standalone;

import java.util.ArrayList;
import java.util.List;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CursorType;
import tarnwick.cef.PercentCoding;
import tarnwick.cef.Range;
import tarnwick.cef.Rectangle;

/**
 * The page events' side of the protocol: which of the program's requests are page events, how
 * their payloads read, and how a script travels (percent-encoded). Stateless.
 */
final class PageEvents {
  private PageEvents() {}

  /** Whether {@code prefix} (a request name without the id) names one of the page events. */
  static boolean isEvent(String prefix) {
    switch (prefix) {
      case "browser_onLoadStart_":
      case "browser_onLoadEnd_":
      case "browser_onLoadError_":
      case "browser_onLoadingState_":
      case "browser_onTitleChange_":
      case "browser_onAddressChange_":
      case "browser_onCursorChange_":
      case "browser_onTooltip_":
      case "browser_onStatusMessage_":
      case "browser_onImeCompositionRangeChanged_":
      case "browser_onFindResult_":
        return true;
      default:
        return FileQuestionEvents.isEvent(prefix) || TrustQuestionEvents.isEvent(prefix)
            || DragEvents.isEvent(prefix);
    }
  }

  /**
   * Reads the event {@code prefix} with {@code payload} and hands it to {@code listener} (pumping
   * thread). A payload that does not read throws {@link IllegalArgumentException}.
   */
  static void deliver(Browser browser, BrowserListener listener, String prefix, String payload) {
    switch (prefix) {
      case "browser_onLoadStart_":
        listener.onLoadStart(browser);
        break;
      case "browser_onLoadEnd_":
        listener.onLoadEnd(browser, Integer.parseInt(payload.trim()));
        break;
      case "browser_onLoadError_": {
        // The URL comes last and may hold commas.
        String[] fields = payload.split(",", 3);
        if (fields.length != 3) {
          throw new IllegalArgumentException("load error must be code,text,url: " + payload);
        }
        listener.onLoadError(browser, Integer.parseInt(fields[0].trim()), fields[1], fields[2]);
        break;
      }
      case "browser_onLoadingState_": {
        String[] fields = payload.split(",", -1);
        if (fields.length != 3) {
          throw new IllegalArgumentException(
              "loading state must be isLoading,canGoBack,canGoForward: " + payload);
        }
        listener.onLoadingStateChange(
            browser, "t".equals(fields[0]), "t".equals(fields[1]), "t".equals(fields[2]));
        break;
      }
      case "browser_onTitleChange_":
        listener.onTitleChange(browser, payload);
        break;
      case "browser_onAddressChange_":
        listener.onAddressChange(browser, payload);
        break;
      case "browser_onCursorChange_":
        listener.onCursorChange(browser, CursorType.fromCefValue(Integer.parseInt(payload.trim())));
        break;
      case "browser_onTooltip_":
        listener.onTooltip(browser, payload);
        break;
      case "browser_onStatusMessage_":
        listener.onStatusMessage(browser, payload);
        break;
      case "browser_onImeCompositionRangeChanged_":
        deliverImeRange(browser, listener, payload);
        break;
      case "browser_onFindResult_": {
        // identifier,count,x,y,width,height,activeMatchOrdinal,finalUpdate
        String[] f = payload.split(",", -1);
        if (f.length != 8) {
          throw new IllegalArgumentException("find result: " + payload);
        }
        int[] n = ints(String.join(",", java.util.Arrays.copyOf(f, 7)), 7, "find result");
        listener.onFindResult(browser, n[0], n[1], new Rectangle(n[2], n[3], n[4], n[5]), n[6],
            "t".equals(f[7]));
        break;
      }
      default:
        if (FileQuestionEvents.isEvent(prefix) && browser instanceof StandaloneBrowser) {
          FileQuestionEvents.deliver((StandaloneBrowser) browser, listener, prefix, payload);
          break;
        }
        if (TrustQuestionEvents.isEvent(prefix) && browser instanceof StandaloneBrowser) {
          TrustQuestionEvents.deliver((StandaloneBrowser) browser, listener, prefix, payload);
          break;
        }
        if (DragEvents.isEvent(prefix) && browser instanceof StandaloneBrowser) {
          DragEvents.deliver((StandaloneBrowser) browser, listener, prefix, payload);
          break;
        }
        throw new IllegalArgumentException("not a page event: " + prefix);
    }
  }

  /** %XX for every UTF-8 byte outside A-Z, a-z, 0-9 and "-._~" ({@link PercentCoding}). */
  static String percentEncode(String text) {
    return PercentCoding.encode(text);
  }

  /** Decodes %XX escapes (UTF-8); a broken escape throws IllegalArgumentException. */
  static String percentDecode(String text) {
    return PercentCoding.decode(text);
  }

  /** "from,to" then "|x,y,width,height" for each character. */
  private static void deliverImeRange(Browser browser, BrowserListener listener, String payload) {
    String[] parts = payload.split("\\|", -1);
    int[] range = ints(parts[0], 2, "composition range must be from,to");
    List<Rectangle> bounds = new ArrayList<>();
    for (int i = 1; i < parts.length; i++) {
      int[] r = ints(parts[i], 4, "character bounds must be x,y,width,height");
      bounds.add(new Rectangle(r[0], r[1], r[2], r[3]));
    }
    listener.onImeCompositionRangeChanged(
        browser, Range.orInvalid(range[0], range[1]), List.copyOf(bounds));
  }

  private static int[] ints(String text, int count, String what) {
    String[] fields = text.split(",", -1);
    if (fields.length != count) {
      throw new IllegalArgumentException(what + ": " + text);
    }
    int[] values = new int[count];
    for (int i = 0; i < count; i++) {
      values[i] = Integer.parseInt(fields[i].trim());
    }
    return values;
  }
}
