package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.swing.BrowserComponentTest.onEdt;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.Component;
import java.awt.Container;
import java.awt.Window;
import java.awt.event.InputEvent;
import java.awt.event.MouseEvent;
import java.nio.file.Files;
import java.nio.file.Path;
import java.lang.management.ManagementFactory;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;
import javax.swing.JComponent;
import javax.swing.JDialog;
import javax.swing.JFileChooser;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JMenuItem;
import javax.swing.JPopupMenu;
import javax.swing.JToolTip;
import javax.swing.SwingUtilities;
import javax.swing.plaf.basic.BasicHTML;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.FileDialogCallback;
import tarnwick.cef.FileDialogMode;
import tarnwick.cef.JSDialogCallback;
import tarnwick.cef.JSDialogType;
import tarnwick.cef.MenuItem;
import tarnwick.cef.PopupAction;
import tarnwick.cef.PopupFeatures;
import tarnwick.cef.testing.TestPeer;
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

  // A component on a page titled {@code title} in a window of its own, once the page is there.
  static BrowserComponent shown(CefRuntime runtime, String title, BrowserListener listener) {
    BrowserComponent view = onEdt(() -> {
      JFrame frame = new JFrame(title);
      BrowserComponent v = new BrowserComponent(runtime, "about:blank?title=" + title, listener);
      frame.add(v);
      frame.pack();
      frame.setVisible(true);
      return v;
    });
    pumpUntil(runtime, "the page " + title, () -> onEdt(() -> view.getTitle().equals(title)));
    return view;
  }

  static void disposeWindows() {
    onEdt(() -> {
      for (Window w : Window.getWindows()) {
        w.dispose();
      }
      return null;
    });
  }

  // A page's text that Swing would show as HTML, fetching the image it names.
  static final String HTML = "<html><img src='http://127.0.0.1:9/x.png'>spoof";

  @TempDir Path extractionDir;

  @Test
  void aBrowserIsHiddenWhileItsComponentCannotBeSeen() {
    // What the tracker tells a browser, in order (a stand-in browser records its wasHidden calls).
    List<Boolean> told = new java.util.concurrent.CopyOnWriteArrayList<>();
    Browser browser = (Browser) java.lang.reflect.Proxy.newProxyInstance(
        Browser.class.getClassLoader(), new Class<?>[] {Browser.class}, (p, method, args) -> {
          if (method.getName().equals("wasHidden")) {
            told.add((Boolean) args[0]);
          }
          return null;
        });
    javax.swing.JTabbedPane tabs = onEdt(() -> {
      JFrame frame = new JFrame("tabs");
      javax.swing.JTabbedPane t = new javax.swing.JTabbedPane();
      JComponent view = new javax.swing.JPanel();
      view.setName("view");
      new ShowingTracker(view, action -> action.accept(browser)).install();
      t.addTab("browser", view);
      t.addTab("other", new JLabel("other"));
      frame.add(t);
      frame.setSize(300, 200);
      return t;
    });
    try {
      assertTrue(told.isEmpty(), "never shown yet: left as it is");
      onEdt(() -> {
        SwingUtilities.getWindowAncestor(tabs).setVisible(true);
        return null;
      });
      Waits.until("the window", () -> onEdt(tabs::isShowing));
      onEdt(() -> {
        tabs.setSelectedIndex(1);
        return null;
      });
      Waits.until("hidden in another tab", () -> told.equals(List.of(true)));
      onEdt(() -> {
        tabs.setSelectedIndex(0);
        return null;
      });
      Waits.until("shown again", () -> told.equals(List.of(true, false)));
      onEdt(() -> {
        tabs.remove(0);
        return null;
      });
      Waits.until("hidden once removed", () -> told.equals(List.of(true, false, true)));
    } finally {
      disposeWindows();
    }
  }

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
        disposeWindows();
      }
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void popupsNeedAGestureAndStayBounded(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    AtomicInteger heard = new AtomicInteger();
    BrowserListener listener = new BrowserListener() {
      @Override
      public PopupAction onBeforePopup(Browser browser, String targetUrl, String targetFrameName,
          boolean userGesture, PopupFeatures features) {
        heard.incrementAndGet();
        return null; // the component's default
      }
    };
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      try {
        BrowserComponent view = shown(runtime, "Opener", listener);
        int threads = ManagementFactory.getThreadMXBean().getThreadCount();
        // A page looping on window.open without a gesture: the application hears every one and
        // no window opens.
        for (int i = 0; i < 300; i++) {
          view.executeJavaScript("open:about:blank?n=" + i + "|w" + i + "|f");
        }
        pumpUntil(runtime, "the popups told", () -> heard.get() == 300);
        assertEquals(0, onEdt(() -> showing("tavrel.popup").size()));
        int grown = ManagementFactory.getThreadMXBean().getThreadCount() - threads;
        assertTrue(grown < 5, "threads grew by " + grown);

        // With a gesture windows open, up to the bound.
        int asked = BrowserComponent.MAX_POPUP_WINDOWS + 4;
        for (int i = 0; i < asked; i++) {
          view.executeJavaScript("open:about:blank?title=P" + i + "|g" + i + "|t");
        }
        pumpUntil(runtime, "the gestured popups told", () -> heard.get() == 300 + asked);
        pumpUntil(runtime, "the windows", () -> onEdt(() -> showing("tavrel.popup").size())
            == BrowserComponent.MAX_POPUP_WINDOWS);
        runtime.pumpUntil(() -> false, Duration.ofMillis(300));
        assertEquals(BrowserComponent.MAX_POPUP_WINDOWS,
            onEdt(() -> showing("tavrel.popup").size()));
        // Closed windows make room again.
        onEdt(() -> {
          showing("tavrel.popup").forEach(Window::dispose);
          return null;
        });
        pumpUntil(runtime, "the count back", () -> PopupWindows.OPEN_POPUPS.get() == 0);
      } finally {
        disposeWindows();
      }
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aBusyEventThreadCancelsAPopupInsteadOfHoldingTheRuntime(CefRuntime.Mode mode)
      throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    long wait = PopupWindows.popupWaitMillis;
    PopupWindows.popupWaitMillis = 300;
    CountDownLatch release = new CountDownLatch(1);
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      BrowserComponent view = shown(runtime, "Opener", null);
      SwingUtilities.invokeLater(() -> {
        try {
          release.await();
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
        }
      });
      // The event thread is let go later, from elsewhere: the runtime's thread may be this one.
      Thread releaser = new Thread(() -> {
        try {
          Thread.sleep(1_500);
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
        }
        release.countDown();
      });
      releaser.setDaemon(true);
      releaser.start();
      view.executeJavaScript("open:about:blank?title=Late|late|t");
      runtime.pumpUntil(() -> release.getCount() == 0, Duration.ofSeconds(5));
      runtime.pumpUntil(() -> false, Duration.ofMillis(500));
      assertEquals(0, onEdt(() -> showing("tavrel.popup").size()), "a late window");
      assertEquals(0, PopupWindows.OPEN_POPUPS.get());
    } finally {
      release.countDown();
      PopupWindows.popupWaitMillis = wait;
      disposeWindows();
    }
  }

  // Event thread: the file chooser showing now, or null.
  static JFileChooser showingChooser() {
    for (Window w : Window.getWindows()) {
      if (w.isShowing() && w instanceof JDialog) {
        JFileChooser chooser = find((JDialog) w, JFileChooser.class, null);
        if (chooser != null) {
          return chooser;
        }
      }
    }
    return null;
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aWithdrawnQuestionTakesItsMenuAndChooserDownAndTellsTheApplication(CefRuntime.Mode mode)
      throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      // The application's own listener hears of the withdrawal of a chooser it took.
      AtomicInteger withdrawn = new AtomicInteger();
      Browser plain = runtime.createBrowser("about:blank", new TestPeer(100, 100),
          new BrowserListener() {
            @Override
            public boolean onFileDialog(Browser b, FileDialogMode m, String title,
                String defaultPath, List<String> filters, FileDialogCallback callback) {
              callback.whenWithdrawn(withdrawn::incrementAndGet);
              return true;
            }
          });
      pumpUntil(runtime, "the plain browser", plain::isReady);
      plain.executeJavaScript("tavrel-synthetic:file-chooser?mode=0&title=T");
      runtime.pumpUntil(() -> false, Duration.ofMillis(300));
      plain.close();
      pumpUntil(runtime, "the withdrawal told", () -> withdrawn.get() == 1);

      // The component's menu and chooser close with their questions.
      BrowserComponent view = shown(runtime, "Menus", null);
      BrowserComponentTest.send(view, new MouseEvent(view, MouseEvent.MOUSE_PRESSED,
          System.currentTimeMillis(), InputEvent.BUTTON3_DOWN_MASK, 20, 20, 1, true,
          MouseEvent.BUTTON3));
      pumpUntil(runtime, "the menu", () -> onEdt(() -> view.contextMenu() != null));
      view.onBrowser(Browser::close);
      pumpUntil(runtime, "the menu closed", () -> onEdt(() -> view.contextMenu() == null));

      BrowserComponent second = shown(runtime, "Chooser", null);
      second.executeJavaScript("tavrel-synthetic:file-chooser?mode=0&title=T");
      pumpUntil(runtime, "the chooser", () -> onEdt(() -> showingChooser() != null));
      second.onBrowser(Browser::close);
      pumpUntil(runtime, "the chooser closed", () -> onEdt(() -> showingChooser() == null));
    } finally {
      disposeWindows();
    }
  }

  // Event thread: the file choosers showing now.
  static List<JFileChooser> showingChoosers() {
    return java.util.Arrays.stream(Window.getWindows())
        .filter(w -> w.isShowing() && w instanceof JDialog)
        .map(w -> find((JDialog) w, JFileChooser.class, null))
        .filter(java.util.Objects::nonNull).toList();
  }

  @Test
  void downloadChoosersOpenAtOnceAreBounded() throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    try (CefRuntime runtime = CefRuntimes.create(CefRuntime.Mode.OUT_OF_PROCESS, extractionDir)) {
      BrowserComponent view = shown(runtime, "Downloads", null);
      int asked = FileChoosers.MAX_DOWNLOAD_CHOOSERS + 3;
      for (int i = 0; i < asked; i++) {
        view.executeJavaScript("tavrel-synthetic:download?name=d" + i + ".bin&size=10");
      }
      pumpUntil(runtime, "the choosers", () -> onEdt(() -> showingChoosers().size())
          == FileChoosers.MAX_DOWNLOAD_CHOOSERS);
      runtime.pumpUntil(() -> false, Duration.ofMillis(500));
      assertEquals(FileChoosers.MAX_DOWNLOAD_CHOOSERS, onEdt(() -> showingChoosers().size()));
      onEdt(() -> {
        showingChoosers().forEach(JFileChooser::cancelSelection);
        return null;
      });
      pumpUntil(runtime, "the choosers closed",
          () -> FileChoosers.OPEN_DOWNLOAD_CHOOSERS.get() == 0);
    } finally {
      disposeWindows();
    }
  }
}
