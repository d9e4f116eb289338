package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import org.junit.jupiter.api.Test;

/** The key events of typing text, as the engines expect a keyboard to send them. */
class KeyEventTest {
  @Test
  void typingPressesOneKeyPerCharacter() {
    KeyEvent shiftedDown = KeyEvent.keyDown('H', KeyEvent.SHIFT_DOWN);
    assertEquals(List.of(shiftedDown, KeyEvent.typed('H', KeyEvent.SHIFT_DOWN),
                     KeyEvent.keyUp('H', KeyEvent.SHIFT_DOWN),
                     KeyEvent.keyDown('I', 0), KeyEvent.typed('i', 0), KeyEvent.keyUp('I', 0),
                     KeyEvent.keyDown(0, 0), KeyEvent.typed('!', 0), KeyEvent.keyUp(0, 0)),
        KeyEvent.typing("Hi!"));
    // Enter types '\r', as Windows does; Backspace and Tab their own characters.
    assertEquals(List.of(KeyEvent.keyDown(KeyEvent.VK_RETURN, 0), KeyEvent.typed('\r', 0),
                     KeyEvent.keyUp(KeyEvent.VK_RETURN, 0),
                     KeyEvent.keyDown(KeyEvent.VK_BACK, 0), KeyEvent.typed('\b', 0),
                     KeyEvent.keyUp(KeyEvent.VK_BACK, 0),
                     KeyEvent.keyDown(KeyEvent.VK_TAB, 0), KeyEvent.typed('\t', 0),
                     KeyEvent.keyUp(KeyEvent.VK_TAB, 0)),
        KeyEvent.typing("\n\b\t"));
    // Both halves of a surrogate pair belong to one key, so they arrive together.
    assertEquals(List.of(KeyEvent.keyDown(0, 0), KeyEvent.typed('\uD83D', 0),
                     KeyEvent.typed('\uDE00', 0), KeyEvent.keyUp(0, 0)),
        KeyEvent.typing("\uD83D\uDE00"));
  }
}
