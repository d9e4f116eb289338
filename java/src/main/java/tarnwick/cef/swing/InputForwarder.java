package tarnwick.cef.swing;

import java.awt.event.FocusEvent;
import java.awt.event.InputEvent;
import java.awt.event.FocusListener;
import java.awt.event.KeyEvent;
import java.awt.event.KeyListener;
import java.awt.event.MouseEvent;
import java.awt.event.MouseListener;
import java.awt.event.MouseMotionListener;
import java.awt.event.MouseWheelEvent;
import java.awt.event.MouseWheelListener;
import java.util.Optional;
import java.util.function.Consumer;
import javax.swing.JComponent;
import tarnwick.cef.Browser;
import tarnwick.cef.MouseButton;
import tarnwick.cef.awt.AwtKeyEvents;
import tarnwick.cef.awt.AwtMouseEvents;

/**
 * Turns a component's mouse, wheel, key and focus events into browser calls. Runs on Swing's event
 * thread; the calls themselves go to {@code toBrowser}, which runs them on the runtime's driving
 * thread, in the order the events came. Coordinates are the component's, which are the view's.
 */
final class InputForwarder
    implements MouseListener, MouseMotionListener, MouseWheelListener, KeyListener, FocusListener {
  private static final int BUTTONS_DOWN = InputEvent.BUTTON1_DOWN_MASK
      | InputEvent.BUTTON2_DOWN_MASK | InputEvent.BUTTON3_DOWN_MASK;

  private final JComponent component;
  private final Consumer<Consumer<Browser>> toBrowser;

  // Runs on Ctrl+F (the component's find bar); nothing when null.
  private Runnable findShortcut;

  InputForwarder(JComponent component, Consumer<Consumer<Browser>> toBrowser) {
    this.component = component;
    this.toBrowser = toBrowser;
  }

  /** Ctrl+F runs {@code action} instead of going to the page. */
  InputForwarder onFindShortcut(Runnable action) {
    this.findShortcut = action;
    return this;
  }

  /** Listens to every kind of input of the component; Tab goes to the page, not to Swing. */
  void install() {
    component.addMouseListener(this);
    component.addMouseMotionListener(this);
    component.addMouseWheelListener(this);
    component.addKeyListener(this);
    component.addFocusListener(this);
    component.setFocusTraversalKeysEnabled(false);
  }

  // ---- Mouse ----

  @Override
  public void mouseMoved(MouseEvent e) {
    int x = e.getX(), y = e.getY(), modifiers = AwtMouseEvents.modifiers(e);
    toBrowser.accept(b -> b.sendMouseMoveEvent(x, y, false, modifiers));
  }

  @Override
  public void mouseDragged(MouseEvent e) {
    mouseMoved(e);
  }

  @Override
  public void mouseEntered(MouseEvent e) {
    mouseMoved(e);
  }

  @Override
  public void mouseExited(MouseEvent e) {
    if (e.getModifiersEx() != (e.getModifiersEx() & ~BUTTONS_DOWN)) {
      return; // a drag leaving the component: AWT keeps sending its moves and release here
    }
    int x = e.getX(), y = e.getY(), modifiers = AwtMouseEvents.modifiers(e);
    toBrowser.accept(b -> b.sendMouseMoveEvent(x, y, true, modifiers));
  }

  @Override
  public void mousePressed(MouseEvent e) {
    if (!component.isFocusOwner()) {
      component.requestFocusInWindow();
    }
    click(e, false);
  }

  @Override
  public void mouseReleased(MouseEvent e) {
    click(e, true);
  }

  @Override
  public void mouseClicked(MouseEvent e) {
    // Presses and releases carry the clicks already.
  }

  private void click(MouseEvent e, boolean up) {
    Optional<MouseButton> button = AwtMouseEvents.button(e);
    if (button.isEmpty()) {
      return; // CEF knows three buttons
    }
    MouseButton pressed = button.get();
    int x = e.getX(), y = e.getY(), count = Math.max(1, e.getClickCount());
    int modifiers = AwtMouseEvents.modifiers(e);
    toBrowser.accept(b -> b.sendMouseClickEvent(x, y, pressed, up, count, modifiers));
  }

  @Override
  public void mouseWheelMoved(MouseWheelEvent e) {
    if (isZoomModifier(e)) {
      // Ctrl+wheel zooms, as in a desktop browser: away from the user zooms in.
      double rotation = e.getPreciseWheelRotation();
      if (rotation != 0) {
        zoom(rotation < 0 ? 1 : -1);
      }
      e.consume();
      return;
    }
    int[] deltas = AwtMouseEvents.wheelDeltas(e);
    if (deltas[0] == 0 && deltas[1] == 0) {
      return;
    }
    int x = e.getX(), y = e.getY(), modifiers = AwtMouseEvents.modifiers(e);
    toBrowser.accept(b -> b.sendMouseWheelEvent(x, y, deltas[0], deltas[1], modifiers));
  }

  // ---- Keys and focus: the one place keyboard input enters the browser ----

  @Override
  public void keyPressed(KeyEvent e) {
    key(e);
  }

  @Override
  public void keyReleased(KeyEvent e) {
    key(e);
  }

  @Override
  public void keyTyped(KeyEvent e) {
    key(e);
  }

  private void key(KeyEvent e) {
    if (findShortcut != null && isZoomModifier(e)
        && (e.getKeyCode() == KeyEvent.VK_F || (e.getID() == KeyEvent.KEY_TYPED
            && (e.getKeyChar() == 'f' || e.getKeyChar() == 'F' || e.getKeyChar() == 6)))) {
      if (e.getID() == KeyEvent.KEY_PRESSED) {
        findShortcut.run();
      }
      e.consume();
      return;
    }
    if (zoomKey(e)) {
      e.consume();
      return;
    }
    AwtKeyEvents.convert(e).ifPresent(k -> toBrowser.accept(b -> b.sendKeyEvent(k)));
    // The page has the key; Swing's bindings (for example a scroll pane's arrows) do not get it.
    e.consume();
  }

  // ---- Zoom: Ctrl+Plus, Ctrl+Minus, Ctrl+0 and Ctrl+wheel, one zoom level (a factor of 1.2) a
  // step, within the browser's bounds ----

  private static final double MIN_ZOOM_LEVEL = -7.6, MAX_ZOOM_LEVEL = 8.8;

  private static boolean isZoomModifier(InputEvent e) {
    int mods = e.getModifiersEx();
    return (mods & InputEvent.CTRL_DOWN_MASK) != 0 && (mods & InputEvent.ALT_DOWN_MASK) == 0;
  }

  /** Whether {@code e} is a zoom key (press, typed or release); a press zooms. */
  private boolean zoomKey(KeyEvent e) {
    if (!isZoomModifier(e)) {
      return false;
    }
    int step;
    if (e.getID() == KeyEvent.KEY_TYPED) {
      char c = e.getKeyChar();
      return c == '+' || c == '=' || c == '-' || c == '0';
    }
    switch (e.getKeyCode()) {
      case KeyEvent.VK_PLUS, KeyEvent.VK_EQUALS, KeyEvent.VK_ADD -> step = 1;
      case KeyEvent.VK_MINUS, KeyEvent.VK_SUBTRACT -> step = -1;
      case KeyEvent.VK_0, KeyEvent.VK_NUMPAD0 -> step = 0;
      default -> {
        return false;
      }
    }
    if (e.getID() == KeyEvent.KEY_PRESSED) {
      zoom(step);
    }
    return true;
  }

  /** One level in (1), out (-1), or back to 100% (0). */
  private void zoom(int step) {
    toBrowser.accept(b -> {
      double level = step == 0 ? 0 : Math.round(b.getZoomLevel()) + step;
      b.setZoomLevel(Math.max(MIN_ZOOM_LEVEL, Math.min(MAX_ZOOM_LEVEL, level)));
    });
  }

  @Override
  public void focusGained(FocusEvent e) {
    toBrowser.accept(b -> b.setFocus(true));
  }

  @Override
  public void focusLost(FocusEvent e) {
    toBrowser.accept(b -> b.setFocus(false));
  }
}
