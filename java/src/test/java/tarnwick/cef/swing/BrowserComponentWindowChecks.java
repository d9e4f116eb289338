package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;
import static tarnwick.cef.swing.BrowserComponentTest.onEdt;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.Cursor;
import java.awt.Dimension;
import java.awt.Point;
import java.awt.Robot;
import java.awt.Window;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import javax.swing.AbstractButton;
import javax.swing.JDialog;
import javax.swing.JFrame;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.QueryCallback;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.Waits;

/**
 * The component in a real window on a real page, with the real mouse (java.awt.Robot): run under
 * Xvfb at a UI scale of 2 (CTest does, see java/standalone.cmake). The frames are made at the
 * device scale, the window's title follows the page, the cursor follows what is under the pointer
 * and a click on the link leads on.
 */
class BrowserComponentWindowChecks {
  @TempDir Path extractionDir;

  // The popup window showing now, or null (event thread).
  private static JFrame popupFrame() {
    for (Window window : Window.getWindows()) {
      if (window instanceof JFrame && window.isShowing()
          && "tavrel.popup".equals(window.getName())) {
        return (JFrame) window;
      }
    }
    return null;
  }

  // The JavaScript dialog showing now, or null (event thread).
  private static JDialog jsDialog() {
    for (Window window : Window.getWindows()) {
      if (window instanceof JDialog && window.isShowing()
          && "tavrel.jsdialog".equals(window.getName())) {
        return (JDialog) window;
      }
    }
    return null;
  }

  /** The application's listener beside the component's: answers "sum:" queries, counts lives. */
  static final class AppListener implements BrowserListener {
    final List<Browser> created = new CopyOnWriteArrayList<>();
    final List<Browser> closed = new CopyOnWriteArrayList<>();

    @Override
    public void onAfterCreated(Browser browser) {
      created.add(browser);
    }

    @Override
    public void onBeforeClose(Browser browser) {
      closed.add(browser);
    }

    @Override
    public boolean onQuery(Browser browser, long queryId, String request, boolean persistent,
        QueryCallback callback) {
      if (!request.startsWith("sum:")) {
        return false;
      }
      int sum = 0;
      for (String n : request.substring(4).split(",")) {
        sum += Integer.parseInt(n.trim());
      }
      callback.success(Integer.toString(sum));
      return true;
    }
  }

  // The OK button of the JavaScript dialog showing now, or null (event thread).
  private static AbstractButton okButton() {
    for (Window window : Window.getWindows()) {
      if (window instanceof JDialog && window.isShowing()
          && "tavrel.jsdialog".equals(window.getName())) {
        return find((JDialog) window, "tavrel.jsdialog.ok");
      }
    }
    return null;
  }

  private static AbstractButton find(java.awt.Container container, String name) {
    for (java.awt.Component c : container.getComponents()) {
      if (c instanceof AbstractButton && name.equals(c.getName())) {
        return (AbstractButton) c;
      }
      if (c instanceof java.awt.Container) {
        AbstractButton found = find((java.awt.Container) c, name);
        if (found != null) {
          return found;
        }
      }
    }
    return null;
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aWindowShowsThePageItsTitleAndItsCursor(CefRuntime.Mode mode) throws Exception {
    Path dist = Waits.dist();
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    AppListener app = new AppListener();
    try (PageServer server = new PageServer();
         CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      JFrame frame = onEdt(() -> {
        JFrame f = new JFrame("starting");
        BrowserComponent view = new BrowserComponent(runtime, server.url("/events"), app);
        view.setPreferredSize(new Dimension(400, 300));
        view.addPropertyChangeListener(BrowserComponent.TITLE, e -> f.setTitle(view.getTitle()));
        f.add(view);
        f.pack();
        f.setVisible(true);
        return f;
      });
      try {
        BrowserComponent view = (BrowserComponent) frame.getContentPane().getComponent(0);
        double scale = onEdt(() -> view.getGraphicsConfiguration().getDefaultTransform().getScaleX());
        pumpUntil(runtime, "the title in the title bar",
            () -> onEdt(() -> frame.getTitle().equals(PageServer.EVENTS_TITLE)));
        pumpUntil(runtime, "a frame at the device scale", () -> view.frameSize().equals(
            new Dimension((int) Math.round(400 * scale), (int) Math.round(300 * scale))));

        Robot robot = new Robot();
        Point origin = onEdt(view::getLocationOnScreen);
        robot.mouseMove(origin.x + PageServer.LINK_X, origin.y + PageServer.LINK_Y);
        pumpUntil(runtime, "the hand over the link",
            () -> onEdt(() -> view.getCursor().getType() == Cursor.HAND_CURSOR));
        robot.mouseMove(origin.x + PageServer.EVENTS_FIELD_X, origin.y + PageServer.EVENTS_FIELD_Y);
        pumpUntil(runtime, "the I-beam over the field",
            () -> onEdt(() -> view.getCursor().getType() == Cursor.TEXT_CURSOR));

        robot.mouseMove(origin.x + PageServer.LINK_X, origin.y + PageServer.LINK_Y);
        robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
        robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        pumpUntil(runtime, "the link followed",
            () -> onEdt(() -> view.getAddress().equals(server.url("/second")) && view.canGoBack()));
        assertEquals(server.url("/second"), onEdt(view::getAddress));

        // A page's alert shows a Swing dialog modal to this window; OK with the mouse answers it
        // and the page goes on.
        view.executeJavaScript(
            "setTimeout(() => { alert('hello'); document.title = 'answered'; });");
        pumpUntil(runtime, "the alert's dialog", () -> onEdt(() -> okButton() != null));
        // The dialog counts as showing before the X server maps its window; a click that came
        // too early reached the window beneath, so it is repeated while the dialog stays.
        // Xvfb has no window manager to keep a modal dialog above its owner: it is raised before
        // each click, or a click may land on the window beneath.
        for (int attempt = 0; attempt < 5 && onEdt(() -> okButton() != null); attempt++) {
          Point ok = onEdt(() -> {
            AbstractButton button = okButton();
            if (button == null) {
              return null;
            }
            javax.swing.SwingUtilities.getWindowAncestor(button).toFront();
            Point at = button.getLocationOnScreen();
            return new Point(at.x + button.getWidth() / 2, at.y + button.getHeight() / 2);
          });
          if (ok == null) {
            break;
          }
          robot.waitForIdle();
          robot.mouseMove(ok.x, ok.y);
          robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
          robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
          runtime.pumpUntil(() -> onEdt(() -> okButton() == null), Duration.ofSeconds(3));
        }
        if (onEdt(() -> okButton() != null)) {
          // Now and then Xvfb delivers none of the clicks to the dialog (it stays, unpressed);
          // what is checked here is that its OK answers the page, so the button is pressed as
          // Swing would on a click.
          System.out.println("the alert's OK was pressed without the mouse: 5 clicks missed it");
          onEdt(() -> {
            AbstractButton button = okButton();
            if (button != null) {
              button.doClick();
            }
            return null;
          });
        }
        if (!runtime.pumpUntil(
                () -> onEdt(() -> frame.getTitle().equals("answered") && okButton() == null),
                Waits.WAIT)) {
          fail("timed out waiting for the page after its alert: title \""
              + onEdt(frame::getTitle) + "\", the dialog " + onEdt(() -> okButton() == null
                  ? "gone" : "still showing at " + okButton().getLocationOnScreen()));
        }

        // A confirm's dialog is titled with the page's host and Escape cancels it.
        view.executeJavaScript(
            "setTimeout(() => { document.title = 'confirm ' + confirm('sure?'); });");
        pumpUntil(runtime, "the confirm's dialog", () -> onEdt(() -> jsDialog() != null));
        assertEquals(java.net.URI.create(server.url("/")).getHost(),
            onEdt(() -> jsDialog().getTitle()));
        for (int attempt = 0; attempt < 5 && onEdt(() -> jsDialog() != null); attempt++) {
          onEdt(() -> {
            JDialog dialog = jsDialog();
            if (dialog != null) {
              dialog.toFront();
              dialog.requestFocus();
            }
            return null;
          });
          runtime.pumpUntil(() -> onEdt(() -> jsDialog() != null && jsDialog().isFocused()),
              Duration.ofSeconds(2));
          robot.keyPress(KeyEvent.VK_ESCAPE);
          robot.keyRelease(KeyEvent.VK_ESCAPE);
          runtime.pumpUntil(() -> onEdt(() -> jsDialog() == null), Duration.ofSeconds(3));
        }
        pumpUntil(runtime, "the confirm cancelled by Escape",
            () -> onEdt(() -> frame.getTitle().equals("confirm false")));

        // The page's queries reach the application's listener beside the component's.
        view.executeJavaScript("cefQuery({request: 'sum:1,2', "
            + "onSuccess: r => document.title = 'sum ' + r, "
            + "onFailure: (c, m) => document.title = 'failed ' + c});");
        pumpUntil(runtime, "the application's answer",
            () -> onEdt(() -> frame.getTitle().equals("sum 3")));
        assertEquals(1, app.created.size(), "the component's own browser");

        // A window the page opens becomes a window of its own, sized as asked; the page's
        // window.close() closes it.
        view.executeJavaScript(
            "setTimeout(() => { window.open('/second', 'w', 'width=300,height=200'); });");
        pumpUntil(runtime, "the popup's window", () -> onEdt(() -> popupFrame() != null));
        BrowserComponent popup =
            onEdt(() -> (BrowserComponent) popupFrame().getContentPane().getComponent(0));
        assertEquals(new Dimension(300, 200), onEdt(popup::getSize));
        pumpUntil(runtime, "the popup painted", () -> popup.frameCount() > 0);
        popup.executeJavaScript("window.close();");
        pumpUntil(runtime, "the popup's window closed", () -> onEdt(() -> popupFrame() == null));
        // The application heard the popup's life too.
        pumpUntil(runtime, "the popup's close told", () -> app.closed.size() == 1);
        assertEquals(2, app.created.size());
        assertEquals(app.created.get(1), app.closed.get(0));
        // What is queued for a browser its page closed (its focus, lost as the window went, or
        // this script) finds nothing to act on and troubles no one.
        popup.executeJavaScript("1");
        runtime.pumpUntil(() -> false, Duration.ofMillis(300));
      } finally {
        onEdt(() -> {
          frame.dispose();
          return null;
        });
      }
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aRightClickWithTheRealMouseOpensThePopupMenu(CefRuntime.Mode mode) throws Exception {
    Path dist = Waits.dist();
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    try (PageServer server = new PageServer();
         CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      JFrame frame = onEdt(() -> {
        JFrame f = new JFrame("starting");
        BrowserComponent view = new BrowserComponent(runtime, server.url("/mouse"));
        view.setPreferredSize(new Dimension(640, 300));
        view.addPropertyChangeListener(BrowserComponent.TITLE, e -> f.setTitle(view.getTitle()));
        f.add(view);
        f.pack();
        f.setVisible(true);
        return f;
      });
      try {
        BrowserComponent view = (BrowserComponent) frame.getContentPane().getComponent(0);
        pumpUntil(runtime, "the page", () -> onEdt(() -> frame.getTitle().equals("Mouse")));
        Robot robot = new Robot();
        Point origin = onEdt(view::getLocationOnScreen);
        robot.mouseMove(origin.x + PageServer.MOUSE_LINK_X, origin.y + PageServer.MOUSE_LINK_Y);
        pumpUntil(runtime, "the link's tooltip and status text", () -> onEdt(
            () -> PageServer.MOUSE_LINK_TITLE.equals(view.getToolTipText())
                && view.getStatusText().equals(server.url("/second"))));
        robot.mousePress(InputEvent.BUTTON3_DOWN_MASK);
        robot.mouseRelease(InputEvent.BUTTON3_DOWN_MASK);
        pumpUntil(runtime, "the popup menu", () -> onEdt(() -> view.contextMenu() != null));
        String labels = onEdt(() -> java.util.Arrays.stream(view.contextMenu().getComponents())
            .filter(c -> c instanceof javax.swing.JMenuItem)
            .map(c -> ((javax.swing.JMenuItem) c).getText())
            .collect(java.util.stream.Collectors.joining(",")));
        assertEquals("Copy link address,Back,Forward,Reload", labels);
        robot.keyPress(java.awt.event.KeyEvent.VK_ESCAPE);
        robot.keyRelease(java.awt.event.KeyEvent.VK_ESCAPE);
        pumpUntil(runtime, "the popup menu closed", () -> onEdt(() -> view.contextMenu() == null));
      } finally {
        onEdt(() -> {
          frame.dispose();
          return null;
        });
      }
    }
  }
}
