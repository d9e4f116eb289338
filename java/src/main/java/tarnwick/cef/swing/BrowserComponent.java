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
import java.util.List;
import java.util.Objects;
import java.util.function.Consumer;
import javax.swing.JComponent;
import javax.swing.SwingUtilities;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CursorType;
import tarnwick.cef.Range;
import tarnwick.cef.Rectangle;

/**
 * A Swing component that shows one browser: it creates the browser on a given runtime, paints its
 * frames, forwards mouse, wheel, keys and focus to it, resizes it with itself (at the device scale
 * of the screen it is on), shows the cursor the page asks for, and tells the application the page's
 * title, address and load state as bound properties.
 *
 * <pre>{@code
 * BrowserComponent view = new BrowserComponent(runtime, "https://example.org");
 * view.addPropertyChangeListener(BrowserComponent.TITLE, e -> frame.setTitle(view.getTitle()));
 * frame.add(view);
 * }</pre>
 *
 * <p>Threads. Like every Swing component it is made and used on Swing's event thread. The runtime
 * stays with the thread that drives it, which must keep pumping ({@link CefRuntime#pump}); the
 * component hands every browser call to that thread with {@link CefRuntime#invokeLater}, in the
 * order they were made, and brings the page's events back to the event thread, where the
 * properties change and their listeners run. So the application never calls the browser from the
 * wrong thread. The browser exists once the driving thread has run the creation; calls made before
 * run after it.
 *
 * <p>The component owns its browser: {@link #close()} closes it (closing the runtime closes it as
 * well). Removing the component from its window leaves the browser open.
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

  private static final Dimension DEFAULT_SIZE = new Dimension(800, 600);

  private final transient CefRuntime runtime;
  private final transient ViewPeer peer;
  private final transient BrowserListener applicationListener;
  private final transient InputMethodSupport inputMethods;

  // Runtime thread only: null until created, and again once closed.
  private transient Browser browser;
  // Event thread only.
  private boolean closed;
  private String title = "";
  private String address = "";
  private boolean loading;
  private boolean canGoBack;
  private boolean canGoForward;
  private CursorType pageCursor = CursorType.POINTER;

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
    this.applicationListener = listener;
    setPreferredSize(DEFAULT_SIZE);
    setFocusable(true);
    setOpaque(true);
    setBackground(Color.WHITE);
    peer = new ViewPeer(measure(DEFAULT_SIZE.width, DEFAULT_SIZE.height), this::repaint);
    new InputForwarder(this, this::onBrowser).install();
    inputMethods = new InputMethodSupport(this, this::onBrowser);
    addInputMethodListener(inputMethods);
    enableInputMethods(true);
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
    runtime.invokeLater(() -> browser = runtime.createBrowser(initialUrl, peer, events));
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
   * before; not at all once the component is closed or when the browser could not be created.
   */
  public void onBrowser(Consumer<Browser> action) {
    Objects.requireNonNull(action, "action");
    runtime.invokeLater(() -> {
      Browser current = browser;
      if (current != null) {
        action.accept(current);
      }
    });
  }

  /** Closes the browser (on the driving thread); the component shows its last frame from then on. */
  public void close() {
    if (closed) {
      return;
    }
    closed = true;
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
   * The component's own listener: queues the change of its properties and cursor for the event
   * thread, then passes the event to the application's listener on the delivering thread (whose
   * failure then cannot keep the component from following the page).
   */
  private final class Events implements BrowserListener {
    @Override
    public void onLoadStart(Browser b) {
      if (applicationListener != null) {
        applicationListener.onLoadStart(b);
      }
    }

    @Override
    public void onLoadEnd(Browser b, int httpStatusCode) {
      if (applicationListener != null) {
        applicationListener.onLoadEnd(b, httpStatusCode);
      }
    }

    @Override
    public void onLoadError(Browser b, int errorCode, String errorText, String failedUrl) {
      if (applicationListener != null) {
        applicationListener.onLoadError(b, errorCode, errorText, failedUrl);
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
      if (applicationListener != null) {
        applicationListener.onLoadingStateChange(b, isLoading, back, forward);
      }
    }

    @Override
    public void onTitleChange(Browser b, String newTitle) {
      SwingUtilities.invokeLater(() -> {
        String old = title;
        title = newTitle;
        firePropertyChange(TITLE, old, newTitle);
      });
      if (applicationListener != null) {
        applicationListener.onTitleChange(b, newTitle);
      }
    }

    @Override
    public void onAddressChange(Browser b, String url) {
      SwingUtilities.invokeLater(() -> {
        String old = address;
        address = url;
        firePropertyChange(ADDRESS, old, url);
      });
      if (applicationListener != null) {
        applicationListener.onAddressChange(b, url);
      }
    }

    @Override
    public void onCursorChange(Browser b, CursorType cursor) {
      SwingUtilities.invokeLater(() -> {
        CursorType old = pageCursor;
        pageCursor = cursor;
        setCursor(AwtCursors.cursor(cursor));
        firePropertyChange(PAGE_CURSOR, old, cursor);
      });
      if (applicationListener != null) {
        applicationListener.onCursorChange(b, cursor);
      }
    }

    @Override
    public void onImeCompositionRangeChanged(
        Browser b, Range selectedRange, List<Rectangle> characterBounds) {
      inputMethods.boundsChanged(characterBounds);
      if (applicationListener != null) {
        applicationListener.onImeCompositionRangeChanged(b, selectedRange, characterBounds);
      }
    }
  }
}
