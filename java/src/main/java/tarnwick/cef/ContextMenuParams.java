package tarnwick.cef;

/**
 * What was under the mouse when the page asked for a context menu (CEF's context-menu params).
 *
 * @param x view x of the click
 * @param y view y of the click
 * @param typeFlags CEF's context-menu type flags ({@link #PAGE}, {@link #LINK}, ...)
 * @param linkUrl the URL of the link at the spot, empty for none
 * @param sourceUrl the URL of the image or media element at the spot, empty for none
 * @param pageUrl the URL of the page
 * @param titleText the title (tooltip) text of the spot, empty for none
 * @param selectionText the selected text, empty for none
 * @param isEditable whether the spot is an editable field
 * @param editFlags CEF's edit state flags ({@link #CAN_UNDO}, ...); see the {@code can*} methods
 */
public record ContextMenuParams(int x, int y, int typeFlags, String linkUrl, String sourceUrl,
    String pageUrl, String titleText, String selectionText, boolean isEditable, int editFlags) {
  // CEF's context-menu type flags (cef_context_menu_type_flags_t).
  public static final int PAGE = 1;
  public static final int FRAME = 1 << 1;
  public static final int LINK = 1 << 2;
  public static final int MEDIA = 1 << 3;
  public static final int SELECTION = 1 << 4;
  public static final int EDITABLE = 1 << 5;

  // CEF's edit state flags (cef_context_menu_edit_state_flags_t).
  public static final int CAN_UNDO = 1;
  public static final int CAN_REDO = 1 << 1;
  public static final int CAN_CUT = 1 << 2;
  public static final int CAN_COPY = 1 << 3;
  public static final int CAN_PASTE = 1 << 4;
  public static final int CAN_DELETE = 1 << 5;
  public static final int CAN_SELECT_ALL = 1 << 6;

  /** Null texts become empty. */
  public ContextMenuParams {
    linkUrl = linkUrl == null ? "" : linkUrl;
    sourceUrl = sourceUrl == null ? "" : sourceUrl;
    pageUrl = pageUrl == null ? "" : pageUrl;
    titleText = titleText == null ? "" : titleText;
    selectionText = selectionText == null ? "" : selectionText;
  }

  public boolean canUndo() {
    return (editFlags & CAN_UNDO) != 0;
  }

  public boolean canRedo() {
    return (editFlags & CAN_REDO) != 0;
  }

  public boolean canCut() {
    return (editFlags & CAN_CUT) != 0;
  }

  public boolean canCopy() {
    return (editFlags & CAN_COPY) != 0;
  }

  public boolean canPaste() {
    return (editFlags & CAN_PASTE) != 0;
  }

  public boolean canDelete() {
    return (editFlags & CAN_DELETE) != 0;
  }

  public boolean canSelectAll() {
    return (editFlags & CAN_SELECT_ALL) != 0;
  }
}
