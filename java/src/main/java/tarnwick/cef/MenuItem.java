package tarnwick.cef;

import java.util.Objects;

/**
 * One item of a context menu: a command with CEF's command id and a label as a person reads it (no
 * accelerator marks), or a separator (id {@link #SEPARATOR_ID}, empty label).
 */
public record MenuItem(int commandId, String label, boolean enabled) {
  public static final int SEPARATOR_ID = -1;

  // CEF's command ids of the default items (cef_menu_id_t).
  public static final int BACK = 100;
  public static final int FORWARD = 101;
  public static final int RELOAD = 102;
  public static final int RELOAD_NOCACHE = 103;
  public static final int STOPLOAD = 104;
  public static final int UNDO = 110;
  public static final int REDO = 111;
  public static final int CUT = 112;
  public static final int COPY = 113;
  public static final int PASTE = 114;
  public static final int DELETE = 116;
  public static final int SELECT_ALL = 117;
  /** "Copy link address": Chromium's own command id (CEF names none for it). */
  public static final int COPY_LINK_ADDRESS = 50104;

  public MenuItem {
    Objects.requireNonNull(label, "label");
  }

  /** A separator. */
  public static MenuItem separator() {
    return new MenuItem(SEPARATOR_ID, "", false);
  }

  public boolean isSeparator() {
    return commandId == SEPARATOR_ID;
  }
}
