package tarnwick.cef.awt;

import static java.awt.event.KeyEvent.CHAR_UNDEFINED;
import static java.awt.event.KeyEvent.KEY_LOCATION_LEFT;
import static java.awt.event.KeyEvent.KEY_LOCATION_NUMPAD;
import static java.awt.event.KeyEvent.KEY_LOCATION_RIGHT;
import static java.awt.event.KeyEvent.KEY_LOCATION_STANDARD;
import static java.awt.event.KeyEvent.KEY_LOCATION_UNKNOWN;
import static java.awt.event.KeyEvent.KEY_PRESSED;
import static java.awt.event.KeyEvent.KEY_RELEASED;
import static java.awt.event.KeyEvent.KEY_TYPED;
import static java.awt.event.KeyEvent.VK_UNDEFINED;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Component;
import java.awt.event.FocusEvent;
import java.awt.event.InputEvent;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import javax.swing.JPanel;
import org.junit.jupiter.api.Test;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.KeyEvent.Type;
import tarnwick.cef.RenderHandlerPeer;

/** AWT key events to the browser's key events, and the one-call forwarding of a component. */
class AwtKeyEventsTest {
  private static final Component SOURCE = new JPanel();

  private static java.awt.event.KeyEvent awt(int id, int modifiersEx, int keyCode, char keyChar,
      int location) {
    return new java.awt.event.KeyEvent(SOURCE, id, 0L, modifiersEx, keyCode, keyChar, location);
  }

  @Test
  void eventsConvertAsWindowsReportsThem() {
    record Case(String name, java.awt.event.KeyEvent awt, KeyEvent expected) {}
    int shift = InputEvent.SHIFT_DOWN_MASK;
    int ctrl = InputEvent.CTRL_DOWN_MASK;
    int alt = InputEvent.ALT_DOWN_MASK;
    List<Case> cases = List.of(
        new Case("a pressed", awt(KEY_PRESSED, 0, 'A', 'a', KEY_LOCATION_STANDARD),
            new KeyEvent(Type.RAW_KEY_DOWN, 0, 0x41, 0, false, 'a', 'a')),
        new Case("shift+a typed", awt(KEY_TYPED, shift, VK_UNDEFINED, 'A', KEY_LOCATION_UNKNOWN),
            new KeyEvent(Type.CHAR, KeyEvent.SHIFT_DOWN, 'A', 0, false, 'A', 'A')),
        new Case("a released", awt(KEY_RELEASED, 0, 'A', 'a', KEY_LOCATION_STANDARD),
            new KeyEvent(Type.KEY_UP, 0, 0x41, 0, false, 'a', 'a')),
        new Case("Enter pressed", awt(KEY_PRESSED, 0, 10, '\n', KEY_LOCATION_STANDARD),
            new KeyEvent(Type.RAW_KEY_DOWN, 0, 0x0D, 0, false, '\r', '\r')),
        new Case("Enter typed", awt(KEY_TYPED, 0, VK_UNDEFINED, '\n', KEY_LOCATION_UNKNOWN),
            new KeyEvent(Type.CHAR, 0, '\r', 0, false, '\r', '\r')),
        new Case("Backspace typed", awt(KEY_TYPED, 0, VK_UNDEFINED, '\b', KEY_LOCATION_UNKNOWN),
            new KeyEvent(Type.CHAR, 0, 8, 0, false, '\b', '\b')),
        new Case("left shift pressed",
            awt(KEY_PRESSED, shift, 0x10, CHAR_UNDEFINED, KEY_LOCATION_LEFT),
            new KeyEvent(Type.RAW_KEY_DOWN, KeyEvent.SHIFT_DOWN | KeyEvent.IS_LEFT, 0x10, 0,
                false, '\0', '\0')),
        new Case("right ctrl released", awt(KEY_RELEASED, 0, 0x11, CHAR_UNDEFINED,
                                            KEY_LOCATION_RIGHT),
            new KeyEvent(Type.KEY_UP, KeyEvent.IS_RIGHT, 0x11, 0, false, '\0', '\0')),
        new Case("ctrl+a pressed", awt(KEY_PRESSED, ctrl, 'A', (char) 1, KEY_LOCATION_STANDARD),
            new KeyEvent(Type.RAW_KEY_DOWN, KeyEvent.CONTROL_DOWN, 0x41, 0, false, '\1', '\1')),
        new Case("alt+f pressed is a system key",
            awt(KEY_PRESSED, alt, 'F', 'f', KEY_LOCATION_STANDARD),
            new KeyEvent(Type.RAW_KEY_DOWN, KeyEvent.ALT_DOWN, 0x46, 0, true, 'f', 'f')),
        new Case("ctrl+alt is not", awt(KEY_PRESSED, ctrl | alt, 'F', 'f', KEY_LOCATION_STANDARD),
            new KeyEvent(Type.RAW_KEY_DOWN, KeyEvent.CONTROL_DOWN | KeyEvent.ALT_DOWN, 0x46, 0,
                false, 'f', 'f')),
        new Case("keypad 5 with the left button held",
            awt(KEY_PRESSED, InputEvent.BUTTON1_DOWN_MASK | InputEvent.META_DOWN_MASK, 0x65, '5',
                KEY_LOCATION_NUMPAD),
            new KeyEvent(Type.RAW_KEY_DOWN,
                KeyEvent.LEFT_MOUSE_BUTTON | KeyEvent.COMMAND_DOWN | KeyEvent.IS_KEY_PAD, 0x65, 0,
                false, '5', '5')),
        new Case("a surrogate typed unit by unit",
            awt(KEY_TYPED, 0, VK_UNDEFINED, '\uD83D', KEY_LOCATION_UNKNOWN),
            new KeyEvent(Type.CHAR, 0, 0xD83D, 0, false, '\uD83D', '\uD83D')));
    for (Case c : cases) {
      assertEquals(Optional.of(c.expected()), AwtKeyEvents.convert(c.awt()), c.name());
    }
  }

  @Test
  void deleteTypesNothing() {
    // Windows sends no character for Delete; AWT gives its key DEL and types DEL.
    assertEquals(Optional.of(new KeyEvent(Type.RAW_KEY_DOWN, 0, 0x2E, 0, false, '\0', '\0')),
        AwtKeyEvents.convert(awt(KEY_PRESSED, 0, java.awt.event.KeyEvent.VK_DELETE, (char) 0x7F,
            KEY_LOCATION_STANDARD)));
    assertEquals(Optional.empty(), AwtKeyEvents.convert(
        awt(KEY_TYPED, 0, VK_UNDEFINED, (char) 0x7F, KEY_LOCATION_UNKNOWN)));
  }

  @Test
  void awtKeyCodesMapToWindowsVirtualKeyCodes() {
    int[][] pairs = {
        // AWT and Windows agree.
        {java.awt.event.KeyEvent.VK_BACK_SPACE, 0x08}, {java.awt.event.KeyEvent.VK_TAB, 0x09},
        {java.awt.event.KeyEvent.VK_SHIFT, 0x10}, {java.awt.event.KeyEvent.VK_ESCAPE, 0x1B},
        {java.awt.event.KeyEvent.VK_SPACE, 0x20}, {java.awt.event.KeyEvent.VK_LEFT, 0x25},
        {java.awt.event.KeyEvent.VK_DOWN, 0x28}, {java.awt.event.KeyEvent.VK_0, 0x30},
        {java.awt.event.KeyEvent.VK_Z, 0x5A}, {java.awt.event.KeyEvent.VK_NUMPAD9, 0x69},
        {java.awt.event.KeyEvent.VK_DIVIDE, 0x6F}, {java.awt.event.KeyEvent.VK_F12, 0x7B},
        {java.awt.event.KeyEvent.VK_NUM_LOCK, 0x90},
        // AWT numbers them differently.
        {java.awt.event.KeyEvent.VK_ENTER, 0x0D}, {java.awt.event.KeyEvent.VK_DELETE, 0x2E},
        {java.awt.event.KeyEvent.VK_INSERT, 0x2D}, {java.awt.event.KeyEvent.VK_F13, 0x7C},
        {java.awt.event.KeyEvent.VK_F24, 0x87}, {java.awt.event.KeyEvent.VK_SEMICOLON, 0xBA},
        {java.awt.event.KeyEvent.VK_EQUALS, 0xBB}, {java.awt.event.KeyEvent.VK_COMMA, 0xBC},
        {java.awt.event.KeyEvent.VK_MINUS, 0xBD}, {java.awt.event.KeyEvent.VK_PERIOD, 0xBE},
        {java.awt.event.KeyEvent.VK_SLASH, 0xBF}, {java.awt.event.KeyEvent.VK_BACK_QUOTE, 0xC0},
        {java.awt.event.KeyEvent.VK_OPEN_BRACKET, 0xDB},
        {java.awt.event.KeyEvent.VK_BACK_SLASH, 0xDC},
        {java.awt.event.KeyEvent.VK_CLOSE_BRACKET, 0xDD},
        {java.awt.event.KeyEvent.VK_QUOTE, 0xDE}, {java.awt.event.KeyEvent.VK_KP_UP, 0x26},
        {java.awt.event.KeyEvent.VK_WINDOWS, 0x5B},
        {java.awt.event.KeyEvent.VK_CONTEXT_MENU, 0x5D},
        // No Windows key.
        {java.awt.event.KeyEvent.VK_UNDEFINED, 0}, {java.awt.event.KeyEvent.VK_DEAD_GRAVE, 0},
        {java.awt.event.KeyEvent.VK_EURO_SIGN, 0}, {0x1A, 0}};
    for (int[] pair : pairs) {
      assertEquals(pair[1], AwtKeyEvents.windowsKeyCode(pair[0]),
          java.awt.event.KeyEvent.getKeyText(pair[0]));
    }
  }

  @Test
  void forwardSendsKeysAndFocusThroughTheRuntimeAndKeepsTabForThePage() {
    RecordingRuntime runtime = new RecordingRuntime();
    JPanel view = new JPanel();
    AwtKeyEvents.Forwarder forwarder = AwtKeyEvents.forward(view, runtime, runtime.browser);
    assertFalse(view.getFocusTraversalKeysEnabled());
    assertTrue(List.of(view.getKeyListeners()).contains(forwarder));
    assertTrue(List.of(view.getFocusListeners()).contains(forwarder));

    forwarder.focusGained(new FocusEvent(view, FocusEvent.FOCUS_GAINED));
    forwarder.keyPressed(awt(KEY_PRESSED, 0, java.awt.event.KeyEvent.VK_TAB, '\t',
        KEY_LOCATION_STANDARD));
    forwarder.keyTyped(awt(KEY_TYPED, 0, VK_UNDEFINED, (char) 0x7F, KEY_LOCATION_UNKNOWN));
    forwarder.focusLost(new FocusEvent(view, FocusEvent.FOCUS_LOST));
    assertTrue(runtime.browser.calls.isEmpty(), "nothing runs before the runtime's thread does");
    runtime.runTasks();
    assertEquals(List.of("focus true", new KeyEvent(Type.RAW_KEY_DOWN, 0, 9, 0, false, '\t',
        '\t').toString(), "focus false"), runtime.browser.calls);
  }

  /** A runtime whose queued tasks run when the test says, with one recording browser. */
  private static final class RecordingRuntime implements CefRuntime {
    final RecordingBrowser browser = new RecordingBrowser();
    private final List<Runnable> tasks = new ArrayList<>();

    void runTasks() {
      tasks.forEach(Runnable::run);
      tasks.clear();
    }

    @Override
    public void invokeLater(Runnable task) {
      tasks.add(task);
    }

    @Override
    public Mode mode() {
      return Mode.IN_PROCESS;
    }

    @Override
    public Browser createBrowser(String url, RenderHandlerPeer peer) {
      throw new UnsupportedOperationException();
    }

    @Override
    public void pump() {}

    @Override
    public void close() {}
  }

  private static final class RecordingBrowser implements Browser {
    final List<String> calls = new ArrayList<>();

    @Override
    public void sendKeyEvent(KeyEvent event) {
      calls.add(event.toString());
    }

    @Override
    public void setFocus(boolean focus) {
      calls.add("focus " + focus);
    }

    @Override
    public boolean isReady() {
      return true;
    }

    @Override
    public void loadURL(String url) {}

    @Override
    public void reload(boolean ignoreCache) {}

    @Override
    public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {}

    @Override
    public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {}

    @Override
    public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {}

    @Override
    public void wasResized() {}

    @Override
    public void close() {}
  }
}
