package tarnwick.cef.awt;

import java.awt.event.InputEvent;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.util.Optional;
import tarnwick.cef.EventFlags;
import tarnwick.cef.MouseButton;

/**
 * AWT mouse events as the browser takes them: the button, CEF's event flags, and the wheel's
 * deltas. The mouse's counterpart of {@link AwtKeyEvents}; stateless, any thread.
 */
public final class AwtMouseEvents {
  /** CEF's wheel delta per notch, as Windows reports one. */
  public static final int WHEEL_DELTA = 120;

  private AwtMouseEvents() {}

  /** The button of a press, release or click; empty for AWT's buttons beyond the third. */
  public static Optional<MouseButton> button(MouseEvent e) {
    switch (e.getButton()) {
      case MouseEvent.BUTTON1:
        return Optional.of(MouseButton.LEFT);
      case MouseEvent.BUTTON2:
        return Optional.of(MouseButton.MIDDLE);
      case MouseEvent.BUTTON3:
        return Optional.of(MouseButton.RIGHT);
      default:
        return Optional.empty();
    }
  }

  /**
   * CEF's event flags for the modifier keys of {@code e} (Shift, Control, Alt, Meta as Command,
   * AltGr). The buttons held are left to the browser, which knows them from the clicks it got.
   */
  public static int modifiers(InputEvent e) {
    int ex = e.getModifiersEx();
    int flags = 0;
    if ((ex & InputEvent.SHIFT_DOWN_MASK) != 0) {
      flags |= EventFlags.SHIFT_DOWN;
    }
    if ((ex & InputEvent.CTRL_DOWN_MASK) != 0) {
      flags |= EventFlags.CONTROL_DOWN;
    }
    if ((ex & InputEvent.ALT_DOWN_MASK) != 0) {
      flags |= EventFlags.ALT_DOWN;
    }
    if ((ex & InputEvent.META_DOWN_MASK) != 0) {
      flags |= EventFlags.COMMAND_DOWN;
    }
    if ((ex & InputEvent.ALT_GRAPH_DOWN_MASK) != 0) {
      flags |= EventFlags.ALTGR_DOWN;
    }
    return flags;
  }

  /**
   * The wheel's deltas {deltaX, deltaY} in CEF's units: AWT's positive rotation scrolls down, CEF's
   * positive delta up; precise rotation (touchpads, fine wheels) keeps its fraction of a notch;
   * Shift turns the wheel sideways, as AWT reports horizontal wheels.
   */
  public static int[] wheelDeltas(MouseWheelEvent e) {
    int delta = (int) Math.round(-e.getPreciseWheelRotation() * WHEEL_DELTA);
    return e.isShiftDown() ? new int[] {delta, 0} : new int[] {0, delta};
  }
}
