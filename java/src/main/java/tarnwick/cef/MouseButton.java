package tarnwick.cef;

/** A mouse button, as CEF numbers them ({@link #code()}, cef_mouse_button_type_t). */
public enum MouseButton {
  LEFT(0),
  MIDDLE(1),
  RIGHT(2);

  private final int code;

  MouseButton(int code) {
    this.code = code;
  }

  /** CEF's number of the button: 0 left, 1 middle, 2 right. */
  public int code() {
    return code;
  }

  /** The event flag that says this button is held ({@link EventFlags#LEFT_MOUSE_BUTTON}, ...). */
  public int flag() {
    switch (this) {
      case MIDDLE:
        return EventFlags.MIDDLE_MOUSE_BUTTON;
      case RIGHT:
        return EventFlags.RIGHT_MOUSE_BUTTON;
      default:
        return EventFlags.LEFT_MOUSE_BUTTON;
    }
  }
}
