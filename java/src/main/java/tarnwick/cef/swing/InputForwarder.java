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

  InputForwarder(JComponent component, Consumer<Consumer<Browser>> toBrowser) {
    this.component = component;
    this.toBrowser = toBrowser;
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
    AwtKeyEvents.convert(e).ifPresent(k -> toBrowser.accept(b -> b.sendKeyEvent(k)));
    // The page has the key; Swing's bindings (for example a scroll pane's arrows) do not get it.
    e.consume();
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
