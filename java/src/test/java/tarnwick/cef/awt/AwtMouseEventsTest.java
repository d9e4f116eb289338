package tarnwick.cef.awt;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.event.InputEvent;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.util.Optional;
import javax.swing.JPanel;
import org.junit.jupiter.api.Test;
import tarnwick.cef.EventFlags;
import tarnwick.cef.MouseButton;

/** AWT's buttons, modifiers and wheel as the browser takes them. */
class AwtMouseEventsTest {
  private final JPanel source = new JPanel();

  private MouseEvent press(int button, int modifiersEx) {
    return new MouseEvent(source, MouseEvent.MOUSE_PRESSED, 0, modifiersEx, 5, 6, 1, false, button);
  }

  @Test
  void buttonsAndModifiers() {
    assertEquals(Optional.of(MouseButton.LEFT), AwtMouseEvents.button(press(MouseEvent.BUTTON1, 0)));
    assertEquals(Optional.of(MouseButton.MIDDLE),
        AwtMouseEvents.button(press(MouseEvent.BUTTON2, 0)));
    assertEquals(Optional.of(MouseButton.RIGHT), AwtMouseEvents.button(press(MouseEvent.BUTTON3, 0)));
    assertEquals(Optional.empty(), AwtMouseEvents.button(press(MouseEvent.NOBUTTON, 0)));
    assertEquals(EventFlags.SHIFT_DOWN | EventFlags.CONTROL_DOWN | EventFlags.ALT_DOWN
            | EventFlags.COMMAND_DOWN | EventFlags.ALTGR_DOWN,
        AwtMouseEvents.modifiers(press(MouseEvent.BUTTON1, InputEvent.SHIFT_DOWN_MASK
            | InputEvent.CTRL_DOWN_MASK | InputEvent.ALT_DOWN_MASK | InputEvent.META_DOWN_MASK
            | InputEvent.ALT_GRAPH_DOWN_MASK | InputEvent.BUTTON1_DOWN_MASK)));
  }

  @Test
  void theWheelScrollsUpForANegativeRotationSidewaysWithShiftAndKeepsFractions() {
    assertArrayEquals(new int[] {0, 120}, AwtMouseEvents.wheelDeltas(wheel(0, -1, -1.0)));
    assertArrayEquals(new int[] {0, -60}, AwtMouseEvents.wheelDeltas(wheel(0, 0, 0.5)));
    assertArrayEquals(new int[] {-240, 0},
        AwtMouseEvents.wheelDeltas(wheel(InputEvent.SHIFT_DOWN_MASK, 2, 2.0)));
  }

  private MouseWheelEvent wheel(int modifiersEx, int rotation, double precise) {
    return new MouseWheelEvent(source, MouseEvent.MOUSE_WHEEL, 0, modifiersEx, 5, 6, 5, 6, 0,
        false, MouseWheelEvent.WHEEL_UNIT_SCROLL, 3, rotation, precise);
  }
}
