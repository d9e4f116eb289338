package tarnwick.cef;

/**
 * CEF's event flags (cef_event_flags_t): the modifier word of mouse and key events, read as
 * unsigned bits. Mouse events take the keyboard modifiers and lock states; the browser adds the
 * buttons held itself, so a move while a button is down is a drag. {@link KeyEvent} carries the
 * same constants.
 */
public final class EventFlags {
  private EventFlags() {}

  public static final int NONE = 0;
  public static final int CAPS_LOCK_ON = 1;
  public static final int SHIFT_DOWN = 1 << 1;
  public static final int CONTROL_DOWN = 1 << 2;
  public static final int ALT_DOWN = 1 << 3;
  public static final int LEFT_MOUSE_BUTTON = 1 << 4;
  public static final int MIDDLE_MOUSE_BUTTON = 1 << 5;
  public static final int RIGHT_MOUSE_BUTTON = 1 << 6;
  /** The Command key (Windows key, Meta). */
  public static final int COMMAND_DOWN = 1 << 7;
  public static final int NUM_LOCK_ON = 1 << 8;
  public static final int IS_KEY_PAD = 1 << 9;
  public static final int IS_LEFT = 1 << 10;
  public static final int IS_RIGHT = 1 << 11;
  public static final int ALTGR_DOWN = 1 << 12;
  public static final int IS_REPEAT = 1 << 13;
}
