package tarnwick.cef;

/** The cursors a page asks for, in CEF's order: {@link #cefValue()} is CEF's number for it. */
public enum CursorType {
  POINTER,
  CROSS,
  HAND,
  IBEAM,
  WAIT,
  HELP,
  EAST_RESIZE,
  NORTH_RESIZE,
  NORTHEAST_RESIZE,
  NORTHWEST_RESIZE,
  SOUTH_RESIZE,
  SOUTHEAST_RESIZE,
  SOUTHWEST_RESIZE,
  WEST_RESIZE,
  NORTH_SOUTH_RESIZE,
  EAST_WEST_RESIZE,
  NORTHEAST_SOUTHWEST_RESIZE,
  NORTHWEST_SOUTHEAST_RESIZE,
  COLUMN_RESIZE,
  ROW_RESIZE,
  MIDDLE_PANNING,
  EAST_PANNING,
  NORTH_PANNING,
  NORTHEAST_PANNING,
  NORTHWEST_PANNING,
  SOUTH_PANNING,
  SOUTHEAST_PANNING,
  SOUTHWEST_PANNING,
  WEST_PANNING,
  MOVE,
  VERTICAL_TEXT,
  CELL,
  CONTEXT_MENU,
  ALIAS,
  PROGRESS,
  NO_DROP,
  COPY,
  NONE,
  NOT_ALLOWED,
  ZOOM_IN,
  ZOOM_OUT,
  GRAB,
  GRABBING,
  MIDDLE_PANNING_VERTICAL,
  MIDDLE_PANNING_HORIZONTAL,
  CUSTOM,
  DND_NONE,
  DND_MOVE,
  DND_COPY,
  DND_LINK;

  private static final CursorType[] VALUES = values();

  /** CEF's number for this cursor type. */
  public int cefValue() {
    return ordinal();
  }

  /** The type CEF numbers {@code value}; {@link #POINTER} for a number CEF does not define. */
  public static CursorType fromCefValue(int value) {
    return value >= 0 && value < VALUES.length ? VALUES[value] : POINTER;
  }
}
