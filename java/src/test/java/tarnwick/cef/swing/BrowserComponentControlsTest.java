package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.swing.BrowserComponentTest.key;
import static tarnwick.cef.swing.BrowserComponentTest.onEdt;
import static tarnwick.cef.swing.BrowserComponentTest.send;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;

/**
 * The Swing component's zoom keys and find bar in both modes, with the synthetic engine (whose
 * find searches the page's URL: "about:blank?title=First" holds "t" four times).
 */
class BrowserComponentControlsTest {
  @TempDir Path extractionDir;

  static double zoomLevel(CefRuntime runtime, BrowserComponent view) {
    AtomicReference<Double> level = new AtomicReference<>();
    view.onBrowser(b -> level.set(b.getZoomLevel()));
    pumpUntil(runtime, "the zoom level", () -> level.get() != null);
    return level.get();
  }

  static void ctrlKey(BrowserComponent view, int code, char c) {
    long when = System.currentTimeMillis();
    key(view, new KeyEvent(view, KeyEvent.KEY_PRESSED, when, InputEvent.CTRL_DOWN_MASK, code, c));
    key(view, new KeyEvent(view, KeyEvent.KEY_RELEASED, when, InputEvent.CTRL_DOWN_MASK, code, c));
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void zoomKeysAndTheFindBar(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      BrowserComponent view = onEdt(() -> {
        BrowserComponent v = new BrowserComponent(runtime, BrowserComponentTest.FIRST);
        v.setSize(400, 300);
        return v;
      });
      pumpUntil(runtime, "the page", () -> onEdt(() -> view.getTitle().equals("First")));

      ctrlKey(view, KeyEvent.VK_EQUALS, '=');
      ctrlKey(view, KeyEvent.VK_ADD, '+');
      assertEquals(2.0, zoomLevel(runtime, view));
      send(view, new MouseWheelEvent(view, MouseEvent.MOUSE_WHEEL, System.currentTimeMillis(),
          InputEvent.CTRL_DOWN_MASK, 5, 5, 0, false, MouseWheelEvent.WHEEL_UNIT_SCROLL, 3, 1));
      assertEquals(1.0, zoomLevel(runtime, view));
      ctrlKey(view, KeyEvent.VK_MINUS, '-');
      ctrlKey(view, KeyEvent.VK_MINUS, '-');
      assertEquals(-1.0, zoomLevel(runtime, view));
      ctrlKey(view, KeyEvent.VK_0, '0');
      assertEquals(0.0, zoomLevel(runtime, view));

      ctrlKey(view, KeyEvent.VK_F, 'f');
      FindBar bar = onEdt(view::findBar);
      assertTrue(onEdt(bar::isVisible));
      // The field's own typing is left out: a text field's layout asks the JDK's font code,
      // which -Xcheck:jni reports on this JDK. What typing and Enter do is searchFor.
      onEdt(() -> {
        bar.searchFor("t", true, false);
        return null;
      });
      pumpUntil(runtime, "1 of 4", () -> onEdt(bar::label).equals("1 of 4"));
      onEdt(() -> {
        bar.searchFor("t", true, true);
        return null;
      });
      pumpUntil(runtime, "2 of 4", () -> onEdt(bar::label).equals("2 of 4"));
      onEdt(() -> {
        bar.searchFor("t", false, true);
        bar.searchFor("t", false, true);
        return null;
      });
      pumpUntil(runtime, "4 of 4", () -> onEdt(bar::label).equals("4 of 4"));
      onEdt(() -> {
        bar.close();
        return null;
      });
      assertFalse(onEdt(bar::isVisible));
      view.close();
    }
  }
}
