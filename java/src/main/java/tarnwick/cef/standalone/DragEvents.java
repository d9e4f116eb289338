package tarnwick.cef.standalone;

import java.util.List;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.DragData;

/**
 * The drags' side of the protocol (subscription "drag"): the program's two drag events and the
 * payloads of the drag commands. Stateless.
 *
 * <p>"browser_onStartDragging_" + id: {@code allowedOps,x,y|linkUrl|linkTitle|fragmentText|
 * fragmentHtml|fragmentBaseUrl}, the mask unsigned decimal, texts percent-encoded UTF-8. The
 * program has already told CEF the drag runs; the host ends it with the drag-source commands, and
 * a listener that declines (or none at all) gets it cancelled at once.
 * "browser_onUpdateDragCursor_" + id: the operation the page accepts, unsigned decimal.
 */
final class DragEvents {
  private DragEvents() {}

  static boolean isEvent(String prefix) {
    return prefix.equals("browser_onStartDragging_")
        || prefix.equals("browser_onUpdateDragCursor_");
  }

  /** Pumping thread. A payload that does not read throws {@link IllegalArgumentException}. */
  static void deliver(StandaloneBrowser browser, BrowserListener listener, String prefix,
      String payload) {
    if (prefix.equals("browser_onUpdateDragCursor_")) {
      listener.onUpdateDragCursor(browser, Integer.parseUnsignedInt(payload.trim()));
      return;
    }
    String[] fields = payload.split("\\|", -1);
    String[] numbers = fields[0].split(",", -1);
    if (fields.length != 6 || numbers.length != 3) {
      throw new IllegalArgumentException(
          "drag must be allowedOps,x,y|link|title|text|html|baseUrl: " + payload);
    }
    int allowedOps = Integer.parseUnsignedInt(numbers[0].trim());
    int x = Integer.parseInt(numbers[1].trim());
    int y = Integer.parseInt(numbers[2].trim());
    DragData data = new DragData(PageEvents.percentDecode(fields[1]),
        PageEvents.percentDecode(fields[2]), PageEvents.percentDecode(fields[3]),
        PageEvents.percentDecode(fields[4]), PageEvents.percentDecode(fields[5]), List.of());
    boolean runs = false;
    try {
      runs = listener.onStartDragging(browser, data, allowedOps, x, y);
    } finally {
      if (!runs && !browser.isClosed()) {
        browser.dragSourceSystemDragEnded();
      }
    }
  }

  /** The enter command's payload: {@code x,y,modifiers,allowedOps|texts...[|path...]}. */
  static String enterPayload(DragData data, int x, int y, int modifiers, int allowedOps) {
    StringBuilder payload = new StringBuilder(position(x, y, modifiers))
        .append(',').append(Integer.toUnsignedString(allowedOps));
    for (String text : new String[] {data.linkUrl(), data.linkTitle(), data.fragmentText(),
        data.fragmentHtml(), data.fragmentBaseUrl()}) {
      payload.append('|').append(PageEvents.percentEncode(text));
    }
    data.files().forEach(f -> payload.append('|').append(PageEvents.percentEncode(f.toString())));
    return payload.toString();
  }

  /** {@code x,y,modifiers} with the modifiers unsigned. */
  static String position(int x, int y, int modifiers) {
    return x + "," + y + "," + Integer.toUnsignedString(modifiers);
  }
}
