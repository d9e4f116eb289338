package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * One keyboard event for {@link Browser#sendKeyEvent}, as CEF takes it. A key press is a {@link
 * Type#RAW_KEY_DOWN} with the key's Windows virtual key code, the characters it types follow as
 * {@link Type#CHAR} events, and a {@link Type#KEY_UP} ends it. {@link
 * tarnwick.cef.awt.AwtKeyEvents} makes these from AWT's key events.
 *
 * @param type what happened to the key
 * @param modifiers CEF's event flags (the {@code *_DOWN} and {@code IS_*} constants here), read as
 *     unsigned bits
 * @param windowsKeyCode the Windows virtual key code; for a {@link Type#CHAR} event the character,
 *     as Windows reports it
 * @param nativeKeyCode the platform's own key code, 0 when unknown
 * @param isSystemKey a system key (on Windows: a key pressed with Alt)
 * @param character the UTF-16 code unit the key types, 0 for none
 * @param unmodifiedCharacter the code unit without modifiers, 0 for none
 */
public record KeyEvent(Type type, int modifiers, int windowsKeyCode, int nativeKeyCode,
    boolean isSystemKey, char character, char unmodifiedCharacter) {
  /** CEF's key event types; {@link #code()} is the number both native sides read. */
  public enum Type {
    /** The key went down; no character. */
    RAW_KEY_DOWN(0),
    /** The key went down; its characters may follow. */
    KEY_DOWN(1),
    /** The key went up. */
    KEY_UP(2),
    /** One UTF-16 code unit typed. */
    CHAR(3);

    private final int code;

    Type(int code) {
      this.code = code;
    }

    public int code() {
      return code;
    }
  }

  // CEF's event flags (cef_event_flags_t).
  public static final int CAPS_LOCK_ON = 1;
  public static final int SHIFT_DOWN = 1 << 1;
  public static final int CONTROL_DOWN = 1 << 2;
  public static final int ALT_DOWN = 1 << 3;
  public static final int LEFT_MOUSE_BUTTON = 1 << 4;
  public static final int MIDDLE_MOUSE_BUTTON = 1 << 5;
  public static final int RIGHT_MOUSE_BUTTON = 1 << 6;
  public static final int COMMAND_DOWN = 1 << 7;
  public static final int NUM_LOCK_ON = 1 << 8;
  public static final int IS_KEY_PAD = 1 << 9;
  public static final int IS_LEFT = 1 << 10;
  public static final int IS_RIGHT = 1 << 11;
  public static final int ALTGR_DOWN = 1 << 12;
  public static final int IS_REPEAT = 1 << 13;

  // Windows virtual key codes of the keys typing needs.
  public static final int VK_BACK = 0x08;
  public static final int VK_TAB = 0x09;
  public static final int VK_RETURN = 0x0D;

  public KeyEvent {
    Objects.requireNonNull(type, "type");
  }

  /** A key going down: {@link Type#RAW_KEY_DOWN} without a character. */
  public static KeyEvent keyDown(int windowsKeyCode, int modifiers) {
    return new KeyEvent(Type.RAW_KEY_DOWN, modifiers, windowsKeyCode, 0, false, '\0', '\0');
  }

  /** A key going up. */
  public static KeyEvent keyUp(int windowsKeyCode, int modifiers) {
    return new KeyEvent(Type.KEY_UP, modifiers, windowsKeyCode, 0, false, '\0', '\0');
  }

  /** One typed code unit: a {@link Type#CHAR} event, the character also as the key code. */
  public static KeyEvent typed(char character, int modifiers) {
    return new KeyEvent(Type.CHAR, modifiers, character, 0, false, character, character);
  }

  /**
   * The events of typing {@code text} on a keyboard, one key per character: key down, the
   * character's UTF-16 code units (both halves of a surrogate pair), key up. {@code '\n'} (or {@code
   * '\r'}) presses Enter, {@code '\t'} Tab and {@code '\b'} Backspace, each with the character
   * Windows sends for it. Letters and digits carry their key's code (upper case with Shift held);
   * other characters the key code 0.
   */
  public static List<KeyEvent> typing(String text) {
    List<KeyEvent> events = new ArrayList<>(text.length() * 3);
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (Character.isHighSurrogate(c) && i + 1 < text.length()
          && Character.isLowSurrogate(text.charAt(i + 1))) {
        events.add(keyDown(0, 0));
        events.add(typed(c, 0));
        events.add(typed(text.charAt(++i), 0));
        events.add(keyUp(0, 0));
        continue;
      }
      int code;
      int modifiers = 0;
      char typed = c;
      if (c == '\n' || c == '\r') {
        code = VK_RETURN;
        typed = '\r';
      } else if (c == '\t') {
        code = VK_TAB;
      } else if (c == '\b') {
        code = VK_BACK;
      } else if (c >= 'a' && c <= 'z') {
        code = Character.toUpperCase(c);
      } else if (c >= 'A' && c <= 'Z') {
        code = c;
        modifiers = SHIFT_DOWN;
      } else if ((c >= '0' && c <= '9') || c == ' ') {
        code = c;
      } else {
        code = 0;
      }
      events.add(keyDown(code, modifiers));
      events.add(typed(typed, modifiers));
      events.add(keyUp(code, modifiers));
    }
    return events;
  }
}
