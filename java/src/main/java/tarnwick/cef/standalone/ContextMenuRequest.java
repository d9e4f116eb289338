package tarnwick.cef.standalone;

import java.util.ArrayList;
import java.util.List;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.MenuItem;

/**
 * The payload of the program's "browser_onContextMenu_" request: {@code questionId|x,y,typeFlags,
 * mediaType,editFlags,editable|linkUrl|sourceUrl|pageUrl|frameUrl|titleText|selectionText|item...}
 * with texts percent-encoded UTF-8 and each item {@code commandId,enabled,label}. Immutable.
 */
record ContextMenuRequest(long questionId, ContextMenuParams params, List<MenuItem> items) {
  private static final int TEXT_FIELDS = 6;

  /** Throws {@link IllegalArgumentException} (or NumberFormatException) for a payload that does not read. */
  static ContextMenuRequest parse(String payload) {
    String[] fields = payload.split("\\|", -1);
    if (fields.length < 2 + TEXT_FIELDS) {
      throw new IllegalArgumentException("context menu payload has " + fields.length
          + " fields, needs at least " + (2 + TEXT_FIELDS));
    }
    long questionId = Long.parseLong(fields[0]);
    String[] spot = fields[1].split(",", -1);
    if (spot.length != 6) {
      throw new IllegalArgumentException(
          "context menu spot must be x,y,typeFlags,mediaType,editFlags,editable: " + fields[1]);
    }
    int x = Integer.parseInt(spot[0]);
    int y = Integer.parseInt(spot[1]);
    int typeFlags = Integer.parseUnsignedInt(spot[2]);
    int editFlags = Integer.parseUnsignedInt(spot[4]);
    boolean editable = "t".equals(spot[5]);
    String linkUrl = decode(fields[2]);
    String sourceUrl = decode(fields[3]);
    String pageUrl = decode(fields[4]);
    String titleText = decode(fields[6]);
    String selectionText = decode(fields[7]);
    List<MenuItem> items = new ArrayList<>();
    for (int i = 2 + TEXT_FIELDS; i < fields.length; i++) {
      String[] item = fields[i].split(",", 3);
      if (item.length != 3) {
        throw new IllegalArgumentException("menu item must be commandId,enabled,label: "
            + fields[i]);
      }
      int commandId = Integer.parseInt(item[0]);
      items.add(commandId == MenuItem.SEPARATOR_ID ? MenuItem.separator()
          : new MenuItem(commandId, decode(item[2]), "t".equals(item[1])));
    }
    return new ContextMenuRequest(questionId, new ContextMenuParams(x, y, typeFlags, linkUrl,
        sourceUrl, pageUrl, titleText, selectionText, editable, editFlags), List.copyOf(items));
  }

  /** %XX escapes to UTF-8 bytes; a stray "%" is an error. */
  static String decode(String text) {
    return tarnwick.cef.PercentCoding.decode(text);
  }
}
