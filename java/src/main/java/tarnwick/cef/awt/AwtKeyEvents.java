package tarnwick.cef.awt;

import java.awt.Component;
import java.awt.event.FocusEvent;
import java.awt.event.FocusListener;
import java.awt.event.InputEvent;
import java.awt.event.KeyListener;
import java.util.Objects;
import java.util.Optional;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.KeyEvent;

/**
 * AWT and Swing keyboard input for a browser: converts {@link java.awt.event.KeyEvent}s into the
 * browser's {@link KeyEvent}s, the way Windows reports keys to CEF. A pressed key becomes a {@link
 * KeyEvent.Type#RAW_KEY_DOWN}, a released one a {@link KeyEvent.Type#KEY_UP}, both with the Windows
 * virtual key code of the AWT key code; a typed character becomes a {@link KeyEvent.Type#CHAR}.
 * Enter types {@code '\r'}, as on Windows; the Delete key types nothing.
 *
 * <p>The one call for an application is {@link #forward(Component, CefRuntime, Browser)}; {@link
 * #convert} is the conversion alone. Stateless; safe from any thread.
 */
public final class AwtKeyEvents {
  private AwtKeyEvents() {}

  /**
   * Makes {@code component} drive {@code browser}'s keyboard: its key events are converted and
   * sent, its focus changes become {@link Browser#setFocus}, and Tab is left to the page instead of
   * moving the focus between components. The browser calls go through {@link
   * CefRuntime#invokeLater}, so they run on the runtime's driving thread. Returns the listener
   * added, for removing it again (it is both a {@link KeyListener} and a {@link FocusListener}).
   */
  public static Forwarder forward(Component component, CefRuntime runtime, Browser browser) {
    Forwarder forwarder = new Forwarder(runtime, browser);
    component.setFocusTraversalKeysEnabled(false);
    component.addKeyListener(forwarder);
    component.addFocusListener(forwarder);
    return forwarder;
  }

  /** Sends each AWT key and focus event it hears to one browser through its runtime. */
  public static final class Forwarder implements KeyListener, FocusListener {
    private final CefRuntime runtime;
    private final Browser browser;

    Forwarder(CefRuntime runtime, Browser browser) {
      this.runtime = Objects.requireNonNull(runtime, "runtime");
      this.browser = Objects.requireNonNull(browser, "browser");
    }

    /** Converts {@code e} and queues it for the browser; returns whether there was anything. */
    public boolean send(java.awt.event.KeyEvent e) {
      Optional<KeyEvent> event = convert(e);
      event.ifPresent(k -> runtime.invokeLater(() -> browser.sendKeyEvent(k)));
      return event.isPresent();
    }

    @Override
    public void keyPressed(java.awt.event.KeyEvent e) {
      send(e);
    }

    @Override
    public void keyReleased(java.awt.event.KeyEvent e) {
      send(e);
    }

    @Override
    public void keyTyped(java.awt.event.KeyEvent e) {
      send(e);
    }

    @Override
    public void focusGained(FocusEvent e) {
      runtime.invokeLater(() -> browser.setFocus(true));
    }

    @Override
    public void focusLost(FocusEvent e) {
      runtime.invokeLater(() -> browser.setFocus(false));
    }
  }

  /**
   * The browser's event for {@code e}; empty for an event that gives the browser nothing (a typed
   * event without a character, or the Delete key's typed event).
   */
  public static Optional<KeyEvent> convert(java.awt.event.KeyEvent e) {
    int modifiers = modifiers(e);
    boolean alt = (e.getModifiersEx() & InputEvent.ALT_DOWN_MASK) != 0;
    boolean ctrl = (e.getModifiersEx() & InputEvent.CTRL_DOWN_MASK) != 0;
    boolean altGraph = (e.getModifiersEx() & InputEvent.ALT_GRAPH_DOWN_MASK) != 0;
    // Windows reports keys pressed with Alt (and not as AltGr or with Ctrl) as system keys.
    boolean systemKey = alt && !ctrl && !altGraph;
    char keyChar = e.getKeyChar();
    switch (e.getID()) {
      case java.awt.event.KeyEvent.KEY_PRESSED:
      case java.awt.event.KeyEvent.KEY_RELEASED: {
        char c = character(keyChar);
        KeyEvent.Type type = e.getID() == java.awt.event.KeyEvent.KEY_PRESSED
            ? KeyEvent.Type.RAW_KEY_DOWN
            : KeyEvent.Type.KEY_UP;
        return Optional.of(new KeyEvent(
            type, modifiers, windowsKeyCode(e.getKeyCode()), 0, systemKey, c, c));
      }
      case java.awt.event.KeyEvent.KEY_TYPED: {
        char c = character(keyChar);
        if (c == 0) {
          return Optional.empty();
        }
        return Optional.of(new KeyEvent(KeyEvent.Type.CHAR, modifiers, c, 0, systemKey, c, c));
      }
      default:
        return Optional.empty();
    }
  }

  // The code unit a key types as Windows has it: none for CHAR_UNDEFINED or the Delete key's DEL,
  // '\r' for Enter's '\n'.
  private static char character(char keyChar) {
    if (keyChar == java.awt.event.KeyEvent.CHAR_UNDEFINED || keyChar == 0x7F) {
      return 0;
    }
    return keyChar == '\n' ? '\r' : keyChar;
  }

  /** CEF's event flags for the modifier keys, mouse buttons and key location of {@code e}. */
  public static int modifiers(java.awt.event.KeyEvent e) {
    int ex = e.getModifiersEx();
    int flags = 0;
    if ((ex & InputEvent.SHIFT_DOWN_MASK) != 0) {
      flags |= KeyEvent.SHIFT_DOWN;
    }
    if ((ex & InputEvent.CTRL_DOWN_MASK) != 0) {
      flags |= KeyEvent.CONTROL_DOWN;
    }
    if ((ex & InputEvent.ALT_DOWN_MASK) != 0) {
      flags |= KeyEvent.ALT_DOWN;
    }
    if ((ex & InputEvent.META_DOWN_MASK) != 0) {
      flags |= KeyEvent.COMMAND_DOWN;
    }
    if ((ex & InputEvent.ALT_GRAPH_DOWN_MASK) != 0) {
      flags |= KeyEvent.ALTGR_DOWN;
    }
    if ((ex & InputEvent.BUTTON1_DOWN_MASK) != 0) {
      flags |= KeyEvent.LEFT_MOUSE_BUTTON;
    }
    if ((ex & InputEvent.BUTTON2_DOWN_MASK) != 0) {
      flags |= KeyEvent.MIDDLE_MOUSE_BUTTON;
    }
    if ((ex & InputEvent.BUTTON3_DOWN_MASK) != 0) {
      flags |= KeyEvent.RIGHT_MOUSE_BUTTON;
    }
    switch (e.getKeyLocation()) {
      case java.awt.event.KeyEvent.KEY_LOCATION_NUMPAD:
        flags |= KeyEvent.IS_KEY_PAD;
        break;
      case java.awt.event.KeyEvent.KEY_LOCATION_LEFT:
        flags |= KeyEvent.IS_LEFT;
        break;
      case java.awt.event.KeyEvent.KEY_LOCATION_RIGHT:
        flags |= KeyEvent.IS_RIGHT;
        break;
      default:
        break;
    }
    return flags;
  }

  /**
   * The Windows virtual key code of an AWT key code ({@code java.awt.event.KeyEvent.VK_*}); 0 for a
   * key Windows has no code for (dead keys, VK_UNDEFINED). Letters, digits, the numeric keypad, F1
   * to F12 and most control keys have the same number in both; the others are mapped here.
   */
  public static int windowsKeyCode(int awtKeyCode) {
    switch (awtKeyCode) {
      case java.awt.event.KeyEvent.VK_ENTER:
        return 0x0D;
      case java.awt.event.KeyEvent.VK_DELETE:
        return 0x2E;
      case java.awt.event.KeyEvent.VK_INSERT:
        return 0x2D;
      case java.awt.event.KeyEvent.VK_HELP:
        return 0x2F;
      case java.awt.event.KeyEvent.VK_PRINTSCREEN:
        return 0x2C;
      case java.awt.event.KeyEvent.VK_META:
      case java.awt.event.KeyEvent.VK_WINDOWS:
        return 0x5B; // VK_LWIN
      case java.awt.event.KeyEvent.VK_CONTEXT_MENU:
        return 0x5D; // VK_APPS
      case java.awt.event.KeyEvent.VK_ALT_GRAPH:
        return 0xA5; // VK_RMENU
      case java.awt.event.KeyEvent.VK_SEMICOLON:
        return 0xBA; // VK_OEM_1
      case java.awt.event.KeyEvent.VK_EQUALS:
        return 0xBB; // VK_OEM_PLUS
      case java.awt.event.KeyEvent.VK_COMMA:
        return 0xBC;
      case java.awt.event.KeyEvent.VK_MINUS:
        return 0xBD;
      case java.awt.event.KeyEvent.VK_PERIOD:
        return 0xBE;
      case java.awt.event.KeyEvent.VK_SLASH:
        return 0xBF; // VK_OEM_2
      case java.awt.event.KeyEvent.VK_BACK_QUOTE:
        return 0xC0; // VK_OEM_3
      case java.awt.event.KeyEvent.VK_OPEN_BRACKET:
        return 0xDB; // VK_OEM_4
      case java.awt.event.KeyEvent.VK_BACK_SLASH:
        return 0xDC; // VK_OEM_5
      case java.awt.event.KeyEvent.VK_CLOSE_BRACKET:
        return 0xDD; // VK_OEM_6
      case java.awt.event.KeyEvent.VK_QUOTE:
        return 0xDE; // VK_OEM_7
      case java.awt.event.KeyEvent.VK_LESS:
        return 0xE2; // VK_OEM_102
      case java.awt.event.KeyEvent.VK_KP_UP:
        return 0x26;
      case java.awt.event.KeyEvent.VK_KP_DOWN:
        return 0x28;
      case java.awt.event.KeyEvent.VK_KP_LEFT:
        return 0x25;
      case java.awt.event.KeyEvent.VK_KP_RIGHT:
        return 0x27;
      default:
        break;
    }
    if (awtKeyCode >= java.awt.event.KeyEvent.VK_F13
        && awtKeyCode <= java.awt.event.KeyEvent.VK_F24) {
      return 0x7C + (awtKeyCode - java.awt.event.KeyEvent.VK_F13);
    }
    // The ranges where AWT took Windows' numbers: Backspace, Tab, Clear, Shift, Control, Alt,
    // Pause, Caps Lock, the IME keys, Escape, Space, the navigation keys, digits, letters, the
    // numeric keypad, F1-F12, Num Lock and Scroll Lock.
    boolean same = awtKeyCode == 0x03 || awtKeyCode == 0x08 || awtKeyCode == 0x09
        || awtKeyCode == 0x0C
        || (awtKeyCode >= 0x10 && awtKeyCode <= 0x28 && awtKeyCode != 0x1A)
        || (awtKeyCode >= 0x30 && awtKeyCode <= 0x39)
        || (awtKeyCode >= 0x41 && awtKeyCode <= 0x5A)
        || (awtKeyCode >= 0x60 && awtKeyCode <= 0x7B)
        || awtKeyCode == 0x90 || awtKeyCode == 0x91;
    return same ? awtKeyCode : 0;
  }
}
