package tarnwick.cef.swing;

import java.awt.Dimension;
import java.awt.Window;
import java.util.ArrayList;
import java.util.List;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.PopupAction;
import tarnwick.cef.PopupFeatures;

/**
 * The windows of the popups a {@link BrowserComponent}'s page opens when no application listener
 * answers them: made by the component's {@link BrowserComponent.PopupWindowFactory} on the event
 * thread, at most {@link #MAX_POPUP_WINDOWS} at once over every component, while the runtime's
 * thread waits a bounded time for them.
 *
 * <p>Thread safety: safe. {@link #open} runs on the runtime's pumping thread and never makes the
 * event thread wait for it; the count of open windows is atomic.
 */
final class PopupWindows {
  private static final Dimension DEFAULT_SIZE = new Dimension(800, 600);

  private PopupWindows() {}

  private static final System.Logger LOG = System.getLogger("tarnwick.cef.swing");
  static final int MAX_POPUP_WINDOWS = 16;
  static final java.util.concurrent.atomic.AtomicInteger OPEN_POPUPS =
      new java.util.concurrent.atomic.AtomicInteger();
  // How long the runtime's thread waits for the event thread to make a popup's window.
  static volatile long popupWaitMillis = 5_000;

  /** A popup window in the making: the event thread offers it, the runtime takes it or gives up. */
  private static final class PopupMaking {
    final java.util.concurrent.CountDownLatch done = new java.util.concurrent.CountDownLatch(1);
    private boolean givenUp; // guarded by this
    private BrowserComponent made; // guarded by this

    synchronized boolean givenUp() {
      return givenUp;
    }

    // Event thread: false when the runtime gave up meanwhile (the window is not wanted).
    synchronized boolean offer(BrowserComponent popup) {
      if (givenUp) {
        return false;
      }
      made = popup;
      return true;
    }

    // Runtime thread: the window made in time, or null; from now on nothing more is taken.
    synchronized BrowserComponent take() {
      givenUp = true;
      return made;
    }
  }

  /**
   * Runtime's pumping thread: a window for the popup {@code opener}'s page asks for (with a user
   * gesture), made on the event thread; the popup browser's action, or a cancel when the bound is
   * reached or the window was not made in time.
   */
  static PopupAction open(BrowserComponent opener, String targetUrl, PopupFeatures features) {
    if (OPEN_POPUPS.incrementAndGet() > MAX_POPUP_WINDOWS) {
      OPEN_POPUPS.decrementAndGet();
      LOG.log(System.Logger.Level.WARNING, "popup " + targetUrl + " refused: "
          + MAX_POPUP_WINDOWS + " popup windows are open");
      return PopupAction.cancel();
    }
    // The runtime waits for the answer a bounded time, and the event thread never waits for
    // the runtime: the window is made there meanwhile. Once the runtime has given up, the event
    // thread makes nothing, or closes what it made.
    PopupMaking making = new PopupMaking();
    Runnable make = () -> {
      // The window's place in OPEN_POPUPS is given back once: when it closes, or when none is made
      // (given up, or the component or the factory failed).
      java.util.concurrent.atomic.AtomicBoolean counted =
          new java.util.concurrent.atomic.AtomicBoolean(true);
      try {
        if (making.givenUp()) {
          counted.set(false);
          OPEN_POPUPS.decrementAndGet();
          return;
        }
        BrowserComponent popup = BrowserComponent.forPopup(opener.runtime);
        popup.applicationListeners = opener.applicationListeners;
        popup.popupWindows = opener.popupWindows;
        Window frame =
            opener.popupWindows.createWindow(opener, popup, targetUrl, features);
        frame.addWindowListener(new java.awt.event.WindowAdapter() {
          @Override
          public void windowClosed(java.awt.event.WindowEvent e) {
            if (counted.getAndSet(false)) {
              OPEN_POPUPS.decrementAndGet();
            }
            popup.close();
          }
        });
        popup.popupFrame = frame;
        if (making.offer(popup)) {
          frame.setVisible(true);
        } else {
          frame.dispose();
        }
      } catch (RuntimeException e) {
        if (counted.getAndSet(false)) {
          OPEN_POPUPS.decrementAndGet();
        }
        throw e;
      } finally {
        making.done.countDown();
      }
    };
    if (SwingUtilities.isEventDispatchThread()) {
      make.run();
    } else {
      SwingUtilities.invokeLater(make);
      try {
        if (!making.done.await(popupWaitMillis, java.util.concurrent.TimeUnit.MILLISECONDS)) {
          LOG.log(System.Logger.Level.WARNING, "popup " + targetUrl + " cancelled: the event "
              + "thread did not make its window within " + popupWaitMillis + " ms");
        }
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
    BrowserComponent popup = making.take();
    if (popup == null) {
      return PopupAction.cancel();
    }
    List<BrowserListener> popupListeners = new ArrayList<>(opener.applicationListeners);
    popupListeners.add(popup.popupEvents);
    return PopupAction.newBrowser(popup.peer, popupListeners);
  }

  /** The default popup window: a {@link JFrame} sized and placed as the page asked. */
  static Window defaultWindow(BrowserComponent opener, BrowserComponent popup,
      String targetUrl, PopupFeatures features) {
    Dimension size = new Dimension(
        features.width() != null ? Math.max(features.width(), 50) : DEFAULT_SIZE.width,
        features.height() != null ? Math.max(features.height(), 50) : DEFAULT_SIZE.height);
    popup.setPreferredSize(size);
    JFrame frame = new JFrame(PlainText.text(SwingDialogs.originTitle(targetUrl)));
    frame.setName("tavrel.popup");
    frame.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
    frame.add(popup);
    frame.pack();
    if (features.x() != null && features.y() != null) {
      frame.setLocation(features.x(), features.y());
    } else {
      frame.setLocationRelativeTo(opener);
    }
    return frame;
  }
}
