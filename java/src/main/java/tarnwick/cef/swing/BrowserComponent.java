package tarnwick.cef.swing;

import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.GraphicsConfiguration;
import java.awt.GraphicsEnvironment;
import java.awt.Insets;
import java.awt.Window;
import java.awt.event.HierarchyBoundsListener;
import java.awt.event.HierarchyEvent;
import java.awt.im.InputMethodRequests;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.Set;
import java.util.function.Consumer;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.JPopupMenu;
import javax.swing.JToolTip;
import javax.swing.SwingUtilities;
import tarnwick.cef.AuthCallback;
import tarnwick.cef.Browser;
import tarnwick.cef.CertificateCallback;
import tarnwick.cef.CertificateInfo;
import tarnwick.cef.Permission;
import tarnwick.cef.PermissionCallback;
import tarnwick.cef.BeforeDownloadCallback;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.DragData;
import tarnwick.cef.DownloadItem;
import tarnwick.cef.FileDialogCallback;
import tarnwick.cef.FileDialogMode;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.CursorType;
import tarnwick.cef.JSDialogCallback;
import tarnwick.cef.JSDialogType;
import tarnwick.cef.PopupAction;
import tarnwick.cef.PopupFeatures;
import tarnwick.cef.MenuItem;
import tarnwick.cef.Range;
import tarnwick.cef.Rectangle;

/**
 * A Swing component that shows one browser: it creates the browser on a given runtime, paints its
 * frames, forwards mouse, wheel, keys and focus to it, resizes it with itself (at the device scale
 * of the screen it is on), shows the cursor the page asks for and the page's tooltips, shows the
 * page's context menu as a {@link JPopupMenu} (unless the application's listener takes it), and
 * tells the application the page's title, address, load state and status text as bound
 * properties.
 *
 * <pre>{@code
 * BrowserComponent view = new BrowserComponent(runtime, "https://example.org");
 * view.addPropertyChangeListener(BrowserComponent.TITLE, e -> frame.setTitle(view.getTitle()));
 * frame.add(view);
 * }</pre>
 *
 * <p>Threads. Like every Swing component it is made and used on Swing's event thread. The runtime
 * stays with the thread that pumps it, which must keep pumping ({@link CefRuntime#pump}, or a
 * runtime that pumps on its own thread, {@link CefRuntime.Pumping#OWN_THREAD}); the component
 * hands every browser call to that thread with {@link CefRuntime#invokeLater}, in the order they
 * were made, and brings the page's events back to the event thread, where the properties change
 * and their listeners run. The browser exists once the pumping thread has run the creation; calls
 * made before run after it.
 *
 * <p>Listeners. The component's own listener sits beside the application's (given to the
 * constructor or added with {@link #addListener}), after them: the application's listeners hear
 * every event (queries, popups' lives, everything), and a question one of them takes is theirs;
 * what none takes gets the component's Swing default. Popups the component opens carry the
 * application's listeners too.
 *
 * <p>The component owns its browser: {@link #close()} closes it (closing the runtime closes it as
 * well). Removing the component from its window leaves the browser open.
 *
 * <p>Dialogs and windows. Unless the application's listener answers them, a page's {@code alert},
 * {@code confirm}, {@code prompt} and leave-page questions show a Swing dialog modal to the
 * component's window only, answered when the person answers, and a window the page opens becomes
 * a new {@link JFrame} holding a component for it (sized as the page asked, where it did), which
 * the page's {@code window.close()} closes.
 */
public class BrowserComponent extends JComponent {
  private static final long serialVersionUID = 1L;

  /** Bound property: the page's title (String). */
  public static final String TITLE = "title";
  /** Bound property: the main frame's address (String). */
  public static final String ADDRESS = "address";
  /** Bound property: whether the page is loading (Boolean). */
  public static final String LOADING = "loading";
  /** Bound property: whether the history allows going back (Boolean). */
  public static final String CAN_GO_BACK = "canGoBack";
  /** Bound property: whether the history allows going forward (Boolean). */
  public static final String CAN_GO_FORWARD = "canGoForward";
  /** Bound property: the cursor the page asks for ({@link CursorType}). */
  public static final String PAGE_CURSOR = "pageCursor";
  /** Bound property: the status text, the URL of the link under the mouse (String, "" for none). */
  public static final String STATUS_TEXT = "statusText";

  private static final Dimension DEFAULT_SIZE = new Dimension(800, 600);

  final transient CefRuntime runtime;
  final transient ViewPeer peer;
  // The application's listeners, before the component's own; shared with the popups it opens.
  transient List<BrowserListener> applicationListeners = new CopyOnWriteArrayList<>();
  private transient BrowserListener ownListener;
  transient PopupWindowFactory popupWindows = PopupWindows::defaultWindow;
  private final transient InputMethodSupport inputMethods;
  private final transient DragSupport drags;

  // Runtime thread only: null until created, and again once closed.
  private transient Browser browser;
  // Hides the browser while the component cannot be seen.
  private final transient ShowingTracker showing;
  // Event thread only.
  private boolean closed;
  private String title = "";
  private String address = "";
  private boolean loading;
  private boolean canGoBack;
  private boolean canGoForward;
  private CursorType pageCursor = CursorType.POINTER;
  private String statusText = "";
  private transient JPopupMenu contextMenu;
  // Ctrl+F's find bar, a child at the top right while it shows.
  private final FindBar findBar;

  /** Shows {@code url} in a new browser on {@code runtime}. */
  public BrowserComponent(CefRuntime runtime, String url) {
    this(runtime, url, null);
  }

  /**
   * Shows {@code url} in a new browser on {@code runtime}; {@code listener} (may be null) also
   * hears the page's events, on the thread the runtime delivers them on (see {@link
   * BrowserListener}); the component's properties change on the event thread all the same.
   */
  public BrowserComponent(CefRuntime runtime, String url, BrowserListener listener) {
    this.runtime = Objects.requireNonNull(runtime, "runtime");
    if (listener != null) {
      applicationListeners.add(listener);
    }
    setPreferredSize(DEFAULT_SIZE);
    setFocusable(true);
    setOpaque(true);
    setBackground(Color.WHITE);
    peer = new ViewPeer(measure(DEFAULT_SIZE.width, DEFAULT_SIZE.height), this::repaintFrame);
    findBar = new FindBar(this, this::onBrowser);
    add(findBar);
    new InputForwarder(this, this::onBrowser).onFindShortcut(findBar::open).install();
    inputMethods = new InputMethodSupport(this, this::onBrowser);
    addInputMethodListener(inputMethods);
    enableInputMethods(true);
    drags = new DragSupport(this, this::onBrowser);
    drags.install();
    showing = new ShowingTracker(this, this::onBrowser);
    showing.install();
    addHierarchyBoundsListener(new HierarchyBoundsListener() {
      @Override
      public void ancestorMoved(HierarchyEvent e) {
        remeasure();
      }

      @Override
      public void ancestorResized(HierarchyEvent e) {
        remeasure();
      }
    });
    addHierarchyListener(e -> {
      if ((e.getChangeFlags() & HierarchyEvent.SHOWING_CHANGED) != 0) {
        remeasure();
      }
    });
    String initialUrl = url == null ? "" : url;
    BrowserListener events = new Events();
    ownListener = events;
    if (url != null || !popupMode) {
      runtime.invokeLater(() -> {
        // The application's listeners first, then the component's: its defaults come last.
        List<BrowserListener> all = new ArrayList<>(applicationListeners);
        all.add(events);
        Browser made = runtime.createBrowser(initialUrl, peer, all.get(0));
        for (BrowserListener more : all.subList(1, all.size())) {
          made.addListener(more);
        }
        browser = made;
      });
    } else {
      popupEvents = events;
    }
  }

  /**
   * Adds an application listener (any thread): it hears every page event from the next on, after
   * the application's earlier listeners and before the component's own, so a question it takes
   * replaces the component's default. Popups opened from now on carry it too.
   */
  public void addListener(BrowserListener listener) {
    Objects.requireNonNull(listener, "listener");
    applicationListeners.add(listener);
    onBrowser(b -> {
      b.removeListener(ownListener);
      b.addListener(listener);
      b.addListener(ownListener);
    });
  }

  /** Removes an application listener (any thread). */
  public void removeListener(BrowserListener listener) {
    applicationListeners.remove(listener);
    onBrowser(b -> b.removeListener(listener));
  }

  /**
   * Makes the windows of the popups the page opens (unless an application listener answers the
   * popup itself). The factory runs on the event thread; popups of popups use it too.
   */
  public void setPopupWindowFactory(PopupWindowFactory factory) {
    popupWindows = Objects.requireNonNull(factory, "factory");
  }

  /** Makes the window that shows a popup of the page. */
  @FunctionalInterface
  public interface PopupWindowFactory {
    /**
     * Event thread: a window (not yet visible) holding {@code popup}, a component for the popup's
     * browser, opened from {@code opener} for {@code targetUrl}; {@code features} hold the
     * position and size the page asked for (null where it did not). The component shows the
     * window, closes the popup's browser when the window closes and disposes it when the page
     * closes it.
     */
    Window createWindow(BrowserComponent opener, BrowserComponent popup, String targetUrl,
        PopupFeatures features);
  }


  private static final System.Logger LOG = System.getLogger("tarnwick.cef.swing");
  /** Popup windows open at once, over every component; past the bound a page's window is refused. */
  static final int MAX_POPUP_WINDOWS = PopupWindows.MAX_POPUP_WINDOWS;

  /** The default popup window: a {@link JFrame} sized and placed as the page asked. */
  public static Window defaultPopupWindow(BrowserComponent opener, BrowserComponent popup,
      String targetUrl, PopupFeatures features) {
    return PopupWindows.defaultWindow(opener, popup, targetUrl, features);
  }

  // Popups this component's page tried to open without a user gesture (runtime thread).
  private transient int blockedPopups;

  // True only while the popup constructor runs: the browser comes from the runtime, not from
  // createBrowser. Event thread.
  private static boolean popupMode;
  // The popup component's listener, handed to the runtime with its peer.
  transient BrowserListener popupEvents;
  // The window a popup component sits in (null for others); closed by the page's window.close().
  transient Window popupFrame;

  // Event thread: a component for a popup browser the runtime makes (see Events.onBeforePopup).
  static BrowserComponent forPopup(CefRuntime runtime) {
    popupMode = true;
    try {
      return new BrowserComponent(runtime, null, null);
    } finally {
      popupMode = false;
    }
  }

  /** The page's tooltips show as plain text, never as HTML. */
  @Override
  public JToolTip createToolTip() {
    return PlainText.of(super.createToolTip());
  }

  /** The input methods' questions (where the composition is) are answered by the page's bounds. */
  @Override
  public InputMethodRequests getInputMethodRequests() {
    return inputMethods;
  }

  // ---- The page's state (event thread) ----

  public String getTitle() {
    return title;
  }

  public String getAddress() {
    return address;
  }

  public boolean isLoading() {
    return loading;
  }

  public boolean canGoBack() {
    return canGoBack;
  }

  public boolean canGoForward() {
    return canGoForward;
  }

  /** The cursor the page asks for; the component shows it. */
  public CursorType getPageCursor() {
    return pageCursor;
  }

  /** The URL of the link under the mouse, "" when there is none. */
  public String getStatusText() {
    return statusText;
  }

  /** The context menu the component shows now (for tests), or null. */
  JPopupMenu contextMenu() {
    return contextMenu != null && contextMenu.isVisible() ? contextMenu : null;
  }

  // ---- Operations, run on the runtime's driving thread in call order ----

  public void loadURL(String url) {
    String target = url == null ? "" : url;
    onBrowser(b -> b.loadURL(target));
  }

  public void reload(boolean ignoreCache) {
    onBrowser(b -> b.reload(ignoreCache));
  }

  public void goBack() {
    onBrowser(Browser::goBack);
  }

  public void goForward() {
    onBrowser(Browser::goForward);
  }

  public void stopLoad() {
    onBrowser(Browser::stopLoad);
  }

  public void executeJavaScript(String code) {
    String script = code == null ? "" : code;
    onBrowser(b -> b.executeJavaScript(script));
  }

  /**
   * Runs {@code action} with the browser on the runtime's driving thread, after every call made
   * before; not at all once the component is closed, the page closed its browser, or when the
   * browser could not be created.
   */
  public void onBrowser(Consumer<Browser> action) {
    Objects.requireNonNull(action, "action");
    runtime.invokeLater(() -> {
      Browser current = browser;
      if (current == null || current.isClosed()) {
        return;
      }
      try {
        action.accept(current);
      } catch (IllegalStateException e) {
        // The page may have closed its window while the action waited (a popup's focus, lost as
        // its window goes): nothing is left to act on. Anything else is the caller's to hear.
        if (!current.isClosed()) {
          throw e;
        }
      }
    });
  }

  /** Closes the browser (on the driving thread); the component shows its last frame from then on. */
  public void close() {
    if (closed) {
      return;
    }
    closed = true;
    if (contextMenu != null) {
      contextMenu.setVisible(false); // cancels it; the closing browser withdraws it anyway
    }
    runtime.invokeLater(() -> {
      Browser current = browser;
      browser = null;
      if (current != null) {
        current.close();
      }
    });
  }

  // ---- Swing ----

  @Override
  protected void paintComponent(Graphics g) {
    g.setColor(getBackground());
    g.fillRect(0, 0, getWidth(), getHeight());
    peer.draw(g, peer.geometry().scale());
  }

  // Pumping thread: repaints the part of the component that shows the changed device pixels
  // (frames are drawn at frame size / scale), widened by a pixel for the scaling's rounding.
  private void repaintFrame(int x, int y, int width, int height) {
    float scale = peer.geometry().scale();
    int left = (int) Math.floor(x / scale) - 1;
    int top = (int) Math.floor(y / scale) - 1;
    int right = (int) Math.ceil((x + width) / scale) + 1;
    int bottom = (int) Math.ceil((y + height) / scale) + 1;
    repaint(left, top, right - left, bottom - top);
  }

  /** Every size change goes through here: the browser is resized with the component. */
  @Override
  @SuppressWarnings("deprecation")
  public void reshape(int x, int y, int width, int height) {
    boolean resized = width != getWidth() || height != getHeight();
    super.reshape(x, y, width, height);
    if (resized && peer != null) { // null only while Swing sets the component up
      remeasure();
    }
  }

  /** Frames painted so far (for tests and statistics). */
  long frameCount() {
    return peer.frames();
  }

  /** The latest frame's size in device pixels (for tests). */
  Dimension frameSize() {
    return peer.frameSize();
  }

  // Measures the component again; tells the browser when its size or scale changed.
  private void remeasure() {
    if (findBar.isVisible()) {
      findBar.place();
    }
    ViewPeer.Geometry old = peer.geometry();
    int width = getWidth() > 0 ? getWidth() : old.width();
    int height = getHeight() > 0 ? getHeight() : old.height();
    ViewPeer.Geometry now = measure(width, height);
    peer.setGeometry(now);
    if (now.width() != old.width() || now.height() != old.height() || now.scale() != old.scale()) {
      onBrowser(Browser::wasResized);
    }
  }

  // The geometry of a width x height view as this component is placed now (event thread).
  private ViewPeer.Geometry measure(int width, int height) {
    GraphicsConfiguration config = getGraphicsConfiguration();
    float scale = 1.0f;
    Rectangle screen;
    Rectangle available;
    if (config != null) {
      double s = config.getDefaultTransform().getScaleX();
      scale = s > 0 && !Double.isInfinite(s) ? (float) s : 1.0f;
      java.awt.Rectangle bounds = config.getBounds();
      screen = new Rectangle(bounds.x, bounds.y, bounds.width, bounds.height);
      Insets insets = GraphicsEnvironment.isHeadless()
          ? new Insets(0, 0, 0, 0)
          : getToolkit().getScreenInsets(config);
      available = new Rectangle(bounds.x + insets.left, bounds.y + insets.top,
          bounds.width - insets.left - insets.right, bounds.height - insets.top - insets.bottom);
    } else {
      screen = new Rectangle(0, 0, Math.max(width, 1920), Math.max(height, 1080));
      available = screen;
    }
    int screenX = 0, screenY = 0;
    Rectangle window = null;
    if (isShowing()) {
      java.awt.Point origin = getLocationOnScreen();
      screenX = origin.x;
      screenY = origin.y;
      Window w = SwingUtilities.getWindowAncestor(this);
      if (w != null && w.isShowing()) {
        java.awt.Point at = w.getLocationOnScreen();
        window = new Rectangle(at.x, at.y, w.getWidth(), w.getHeight());
      }
    }
    return new ViewPeer.Geometry(
        width, height, scale, screenX, screenY, window, screen, available);
  }

  /**
   * The component's own listener, after the application's: queues the change of its properties
   * and cursor for the event thread, and answers the questions no application listener took the
   * Swing way.
   */
  // The person's answers to permission requests and logins; remembers permissions per origin.
  private final TrustPrompts trustPrompts = new TrustPrompts(this);

  /** The find bar (opened by Ctrl+F); event thread. */
  FindBar findBar() {
    return findBar;
  }

  private final class Events implements BrowserListener {
    @Override
    public void onFindResult(Browser b, int identifier, int count, tarnwick.cef.Rectangle rect,
        int activeMatchOrdinal, boolean finalUpdate) {
      javax.swing.SwingUtilities.invokeLater(() -> findBar.showResult(count, activeMatchOrdinal));
    }

    // ---- Dialogs, popups and the browser's life: Swing's defaults ----

    @Override
    public boolean onJSDialog(Browser b, JSDialogType type, String originUrl, String message,
        String defaultPrompt, JSDialogCallback callback) {
      SwingDialogs.show(BrowserComponent.this, type, SwingDialogs.originTitle(originUrl), message,
          defaultPrompt, callback);
      return true;
    }

    @Override
    public boolean onBeforeUnloadDialog(Browser b, String message, boolean isReload,
        JSDialogCallback callback) {
      SwingDialogs.show(BrowserComponent.this, JSDialogType.CONFIRM, "Leave this page?",
          message == null || message.isEmpty() ? "Changes you made may not be saved." : message,
          "", callback);
      return true;
    }

    @Override
    public PopupAction onBeforePopup(Browser b, String targetUrl, String targetFrameName,
        boolean userGesture, PopupFeatures features) {
      // As desktop browsers do: a page opens windows only when the person asked for one.
      if (!userGesture) {
        // Logged the first time and then at every doubling: a page that loops fills no log.
        int blocked = ++blockedPopups;
        if ((blocked & (blocked - 1)) == 0) {
          LOG.log(System.Logger.Level.INFO, "popup " + targetUrl + " opened without a user "
              + "gesture: blocked (" + blocked + " so far in this browser)");
        }
        return PopupAction.cancel();
      }
      return PopupWindows.open(BrowserComponent.this, targetUrl, features);
    }

    @Override
    public void onAfterCreated(Browser b) {
      if (popupEvents != null) {
        // A popup's browser comes from the runtime: the component takes it on the driving thread.
        runtime.invokeLater(() -> {
          if (browser == null) {
            browser = b;
            b.wasResized();
          }
        });
      }
    }

    @Override
    public void onBeforeClose(Browser b) {
      Window frame = popupFrame;
      if (frame != null) {
        SwingUtilities.invokeLater(frame::dispose);
      }
    }

    @Override
    public void onLoadingStateChange(Browser b, boolean isLoading, boolean back, boolean forward) {
      SwingUtilities.invokeLater(() -> {
        boolean wasLoading = loading, couldGoBack = canGoBack, couldGoForward = canGoForward;
        loading = isLoading;
        canGoBack = back;
        canGoForward = forward;
        firePropertyChange(LOADING, wasLoading, isLoading);
        firePropertyChange(CAN_GO_BACK, couldGoBack, back);
        firePropertyChange(CAN_GO_FORWARD, couldGoForward, forward);
      });
    }

    @Override
    public void onTitleChange(Browser b, String newTitle) {
      SwingUtilities.invokeLater(() -> {
        String old = title;
        title = newTitle;
        firePropertyChange(TITLE, old, newTitle);
      });
    }

    @Override
    public void onAddressChange(Browser b, String url) {
      SwingUtilities.invokeLater(() -> {
        String old = address;
        address = url;
        firePropertyChange(ADDRESS, old, url);
      });
    }

    @Override
    public void onCursorChange(Browser b, CursorType cursor) {
      SwingUtilities.invokeLater(() -> {
        CursorType old = pageCursor;
        pageCursor = cursor;
        setCursor(AwtCursors.cursor(cursor));
        firePropertyChange(PAGE_CURSOR, old, cursor);
      });
    }
  
    // File choosers and downloads: the application's listener first; what it does not take gets
    // the Swing default (FileChoosers), so the component never leaves the page without an answer.

    @Override
    public boolean onFileDialog(Browser b, FileDialogMode mode, String dialogTitle,
        String defaultFilePath, List<String> acceptFilters, FileDialogCallback callback) {
      FileChoosers.chooseFiles(BrowserComponent.this, mode, dialogTitle, defaultFilePath,
          acceptFilters, callback);
      return true;
    }

    @Override
    public boolean onBeforeDownload(Browser b, DownloadItem item, String suggestedName,
        BeforeDownloadCallback callback) {
      FileChoosers.chooseDownloadTarget(BrowserComponent.this, item, suggestedName, callback);
      return true;
    }

    // Questions of trust no application listener took: permissions and logins are asked of the
    // person (TrustPrompts); a certificate error is refused, so the page shows the load's error
    // instead of a prompt.

    @Override
    public boolean onPermissionRequest(Browser b, String origin, Set<Permission> permissions,
        PermissionCallback callback) {
      trustPrompts.askPermission(origin, permissions, callback);
      return true;
    }

    @Override
    public boolean onAuthRequest(Browser b, String originUrl, boolean isProxy, String host,
        int port, String realm, String scheme, AuthCallback callback) {
      trustPrompts.askLogin(host, port, realm, isProxy, callback);
      return true;
    }

    // The page's tooltip is the component's tool-tip text (null hides it).
    @Override
    public void onTooltip(Browser b, String text) {
      SwingUtilities.invokeLater(() -> setToolTipText(text == null || text.isEmpty() ? null : text));
    }

    @Override
    public void onStatusMessage(Browser b, String text) {
      String value = text == null ? "" : text;
      SwingUtilities.invokeLater(() -> {
        String old = statusText;
        statusText = value;
        firePropertyChange(STATUS_TEXT, old, value);
      });
    }

    // An application listener that takes the menu replaces the component's popup.
    @Override
    public boolean onContextMenu(Browser b, ContextMenuParams params, List<MenuItem> items,
        ContextMenuCallback callback) {
      SwingUtilities.invokeLater(() -> {
        if (closed) {
          callback.cancel();
          return;
        }
        contextMenu = ContextMenuPopup.show(BrowserComponent.this, params, items, callback);
      });
      return true;
    }

    @Override
    public void onImeCompositionRangeChanged(
        Browser b, Range selectedRange, List<Rectangle> characterBounds) {
      inputMethods.boundsChanged(characterBounds);
    }

    // Drags: an application listener may run the page's drag itself (it comes first); otherwise
    // the component runs it as a Swing drag.
    @Override
    public boolean onStartDragging(Browser b, DragData data, int allowedOps, int x, int y) {
      return drags.startDragging(data, allowedOps);
    }

    @Override
    public void onUpdateDragCursor(Browser b, int operation) {
      drags.updateDragCursor(operation);
    }
  }
}
