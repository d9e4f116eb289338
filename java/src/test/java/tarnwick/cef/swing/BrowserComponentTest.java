package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.Cursor;
import java.awt.event.FocusEvent;
import java.awt.event.FocusListener;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.KeyListener;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.awt.image.BufferedImage;
import java.lang.reflect.InvocationTargetException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.IntPredicate;
import java.util.function.Supplier;
import javax.swing.SwingUtilities;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.CursorType;
import tarnwick.cef.testing.TestPeer;

/**
 * The Swing component in both modes without a display: frames painted into an off-screen image,
 * synthetic AWT events in, properties and cursor out. The synthetic engine's documented behaviour
 * (SyntheticEngine.h) tells what reached the page: the data row in the frame's first row, the title
 * from the URL, the right half of the view a link and the lower left a text field.
 */
class BrowserComponentTest {
  static final int PRESSES = 0, SCROLL_Y = 5, KEY_EVENTS = 19, FOCUSED = 27, TEXT_LENGTH = 28,
                   HISTORY_INDEX = 33;
  static final String FIRST = "about:blank?title=First";
  static final String SECOND = "about:blank?title=Second";

  @TempDir Path extractionDir;

  /** Runs {@code work} on Swing's event thread and returns its result. */
  static <T> T onEdt(Supplier<T> work) {
    AtomicReference<T> result = new AtomicReference<>();
    try {
      SwingUtilities.invokeAndWait(() -> result.set(work.get()));
    } catch (InterruptedException | InvocationTargetException e) {
      throw new AssertionError(e);
    }
    return result.get();
  }

  /** The component as painted now, into an image of its size. */
  static BufferedImage paint(BrowserComponent view) {
    return onEdt(() -> {
      BufferedImage image =
          new BufferedImage(view.getWidth(), view.getHeight(), BufferedImage.TYPE_INT_RGB);
      view.paint(image.getGraphics());
      return image;
    });
  }

  /** Data-row slot {@code i} of the painted frame (sign-extended 24 bits). */
  static int slot(BufferedImage image, int i) {
    return (image.getRGB(i, 0) << 8) >> 8;
  }

  /** Pumps until the painted component's slot {@code i} satisfies {@code expected}. */
  static void awaitSlot(CefRuntime runtime, BrowserComponent view, String what, int i,
      IntPredicate expected) {
    pumpUntil(runtime, what, () -> expected.test(slot(paint(view), i)));
  }

  static void send(BrowserComponent view, java.awt.AWTEvent event) {
    onEdt(() -> {
      view.dispatchEvent(event);
      return null;
    });
  }

  // Key and focus events go through the keyboard focus manager, which drops them for a component
  // that has no window; the component's listeners get them directly instead.
  static void key(BrowserComponent view, KeyEvent event) {
    onEdt(() -> {
      for (KeyListener l : view.getKeyListeners()) {
        switch (event.getID()) {
          case KeyEvent.KEY_PRESSED:
            l.keyPressed(event);
            break;
          case KeyEvent.KEY_RELEASED:
            l.keyReleased(event);
            break;
          default:
            l.keyTyped(event);
        }
      }
      return null;
    });
  }

  static void focusGained(BrowserComponent view) {
    onEdt(() -> {
      for (FocusListener l : view.getFocusListeners()) {
        l.focusGained(new FocusEvent(view, FocusEvent.FOCUS_GAINED));
      }
      return null;
    });
  }

  static MouseEvent mouse(BrowserComponent view, int id, int x, int y, int modifiers) {
    return new MouseEvent(view, id, System.currentTimeMillis(), modifiers, x, y, 1, false,
        id == MouseEvent.MOUSE_PRESSED || id == MouseEvent.MOUSE_RELEASED ? MouseEvent.BUTTON1
                                                                         : MouseEvent.NOBUTTON);
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void showsThePageFollowsItsStateAndForwardsInput(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      List<String> changes = new ArrayList<>();
      BrowserComponent view = onEdt(() -> {
        BrowserComponent v = new BrowserComponent(runtime, FIRST);
        v.addPropertyChangeListener(e -> {
          assertTrue(SwingUtilities.isEventDispatchThread(), "property change off the EDT");
          changes.add(e.getPropertyName() + "=" + e.getNewValue());
        });
        v.setSize(40, 30);
        return v;
      });

      // The frame fills the component; the title and address come as properties.
      int background = TestPeer.syntheticBackground(FIRST);
      pumpUntil(runtime, "the first page painted with its title", () -> onEdt(
          () -> view.getTitle().equals("First") && !view.isLoading())
          && paint(view).getRGB(39, 29) == background);
      assertEquals(FIRST, onEdt(view::getAddress));
      List<String> seen = onEdt(() -> new ArrayList<>(changes));
      assertTrue(seen.contains("title=First") && seen.contains("address=" + FIRST)
          && seen.contains("loading=false"), seen.toString());

      // The pointer over the link half, then over the field: the component shows the page's cursor.
      send(view, mouse(view, MouseEvent.MOUSE_MOVED, 30, 5, 0));
      pumpUntil(runtime, "the hand cursor", () -> onEdt(
          () -> view.getPageCursor() == CursorType.HAND
              && view.getCursor().getType() == Cursor.HAND_CURSOR));
      send(view, mouse(view, MouseEvent.MOUSE_MOVED, 5, 25, 0));
      pumpUntil(runtime, "the text cursor", () -> onEdt(
          () -> view.getCursor().getType() == Cursor.TEXT_CURSOR));

      // Click, wheel, focus and keys reach the page.
      send(view, mouse(view, MouseEvent.MOUSE_PRESSED, 5, 5, InputEvent.BUTTON1_DOWN_MASK));
      send(view, mouse(view, MouseEvent.MOUSE_RELEASED, 5, 5, 0));
      awaitSlot(runtime, view, "the press", PRESSES, v -> v == 1);
      send(view, new MouseWheelEvent(view, MouseEvent.MOUSE_WHEEL, System.currentTimeMillis(), 0,
          5, 5, 0, false, MouseWheelEvent.WHEEL_UNIT_SCROLL, 3, 1));
      awaitSlot(runtime, view, "the wheel turned down", SCROLL_Y, v -> v == -120);
      focusGained(view);
      awaitSlot(runtime, view, "the focus", FOCUSED, v -> v == 1);
      long when = System.currentTimeMillis();
      key(view, new KeyEvent(view, KeyEvent.KEY_PRESSED, when, 0, KeyEvent.VK_X, 'x'));
      key(view, new KeyEvent(view, KeyEvent.KEY_TYPED, when, 0, KeyEvent.VK_UNDEFINED, 'x'));
      key(view, new KeyEvent(view, KeyEvent.KEY_RELEASED, when, 0, KeyEvent.VK_X, 'x'));
      awaitSlot(runtime, view, "three key events and one typed character", KEY_EVENTS,
          v -> v == 3);
      assertEquals(1, slot(paint(view), TEXT_LENGTH));

      // A resize resizes the browser; the history walks back with its properties.
      onEdt(() -> {
        view.setSize(64, 48);
        return null;
      });
      pumpUntil(runtime, "a 64 x 48 frame", () -> view.frameCount() > 0
          && paint(view).getRGB(63, 47) == background);
      view.loadURL(SECOND);
      pumpUntil(runtime, "the second page", () -> onEdt(
          () -> view.getTitle().equals("Second") && view.canGoBack() && !view.isLoading()));
      view.goBack();
      pumpUntil(runtime, "back on the first page", () -> onEdt(
          () -> view.getAddress().equals(FIRST) && view.getTitle().equals("First")
              && view.canGoForward() && !view.canGoBack()));
      view.executeJavaScript("1");
      awaitSlot(runtime, view, "the history index", HISTORY_INDEX, v -> v == 0);

      // Closed, the browser takes nothing more; the component still paints its last frame.
      view.close();
      view.loadURL(SECOND);
      runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(300));
      assertEquals("First", onEdt(view::getTitle));
      assertEquals(background, paint(view).getRGB(20, 20));
    }
  }
}
