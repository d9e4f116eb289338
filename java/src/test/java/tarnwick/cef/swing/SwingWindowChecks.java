package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static tarnwick.cef.swing.BrowserComponentTest.onEdt;

import java.awt.Component;
import java.awt.Container;
import java.awt.Window;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.swing.JComponent;
import javax.swing.JDialog;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JMenuItem;
import javax.swing.JPopupMenu;
import javax.swing.JToolTip;
import javax.swing.plaf.basic.BasicHTML;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.JSDialogCallback;
import tarnwick.cef.JSDialogType;
import tarnwick.cef.MenuItem;
import tarnwick.cef.testing.Waits;

/**
 * The component's Swing answers in real windows on the synthetic engine, run under Xvfb (CTest
 * does, see java/standalone.cmake): what a page can make them show and open.
 */
class SwingWindowChecks {
  // Event thread: the windows showing now named {@code name}.
  static List<Window> showing(String name) {
    return java.util.Arrays.stream(Window.getWindows())
        .filter(w -> w.isShowing() && name.equals(w.getName())).toList();
  }

  static <T extends Component> T find(Container container, Class<T> type, String name) {
    for (Component c : container.getComponents()) {
      if (type.isInstance(c) && (name == null || name.equals(c.getName()))) {
        return type.cast(c);
      }
      if (c instanceof Container) {
        T found = find((Container) c, type, name);
        if (found != null) {
          return found;
        }
      }
    }
    return null;
  }

  // A page's text that Swing would show as HTML, fetching the image it names.
  static final String HTML = "<html><img src='http://127.0.0.1:9/x.png'>spoof";

  @TempDir Path extractionDir;

  @Test
  void pageTextShowsAsWrittenNeverAsHtml() throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(CefRuntime.Mode.OUT_OF_PROCESS, extractionDir)) {
      String html = HTML;
      JFrame frame = onEdt(() -> {
        JFrame f = new JFrame("owner");
        f.setSize(300, 200);
        f.setVisible(true);
        return f;
      });
      try {
        // A dialog's message.
        JSDialogCallback callback = new JSDialogCallback((id, a, n, t, p, k) -> true, 1);
        SwingDialogs.show(frame.getContentPane(), JSDialogType.ALERT, html, html, "", callback);
        Waits.until("the alert", () -> onEdt(() -> !showing("tavrel.jsdialog").isEmpty()));
        JLabel message = onEdt(() -> find((JDialog) showing("tavrel.jsdialog").get(0),
            JLabel.class, "tavrel.jsdialog.message"));
        assertEquals(html, onEdt(message::getText));
        assertNull(onEdt(() -> message.getClientProperty(BasicHTML.propertyKey)), "an HTML view");
        assertEquals("\u200B" + html,
            onEdt(() -> ((JDialog) showing("tavrel.jsdialog").get(0)).getTitle()));

        // A context menu's labels.
        ContextMenuCallback menuCallback = new ContextMenuCallback((id, a, n, t, p, k) -> true, 2);
        ContextMenuParams params =
            new ContextMenuParams(10, 10, 0, "", "", "", "", "", false, 0);
        JPopupMenu menu = onEdt(() -> ContextMenuPopup.show((JComponent) frame.getContentPane(),
            params, List.of(new MenuItem(1, html, true)), menuCallback));
        JMenuItem item = onEdt(() -> (JMenuItem) menu.getComponent(0));
        assertEquals(html, onEdt(item::getText));
        assertNull(onEdt(() -> item.getClientProperty(BasicHTML.propertyKey)), "an HTML view");
        onEdt(() -> {
          menu.setVisible(false);
          return null;
        });

        // A tooltip, and the description of a file chooser's filter.
        JToolTip tip = onEdt(() -> {
          JToolTip t = new BrowserComponent(runtime, "about:blank").createToolTip();
          t.setTipText(html);
          return t;
        });
        assertNull(onEdt(() -> tip.getClientProperty(BasicHTML.propertyKey)), "an HTML view");
        assertEquals("\u200B" + html.toLowerCase(java.util.Locale.ROOT),
            FileChoosers.acceptFilter(List.of(html)).getDescription());
      } finally {
        onEdt(() -> {
          for (Window w : Window.getWindows()) {
            w.dispose();
          }
          return null;
        });
      }
    }
  }
}
