package tarnwick.cef;

/**
 * One off-screen browser, whichever mode runs it. Its frames and geometry questions go to the {@link
 * RenderHandlerPeer} it was created with.
 *
 * <p>Call its methods on the thread that drives the runtime (see {@link CefRuntime}). Every method
 * but {@link #close()} throws {@link IllegalStateException} once the browser is closed. Operations
 * sent before the browser is ready are ignored by the browser, as CEF ignores them.
 */
public interface Browser extends AutoCloseable {
  /** True once the runtime has created the browser (the runtime must be pumped for that). */
  boolean isReady();

  /** Navigates the main frame to {@code url}. */
  void loadURL(String url);

  /** Reloads the page; {@code ignoreCache} bypasses the cache. */
  void reload(boolean ignoreCache);

  /** Moves the mouse to view coordinates (x, y); {@code mouseLeave} reports that it left the view. */
  void sendMouseMoveEvent(int x, int y, boolean mouseLeave);

  /** Presses ({@code mouseUp} false) or releases the left button at (x, y). */
  void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount);

  /** Turns the wheel at (x, y); a positive {@code deltaY} scrolls up, as in CEF. */
  void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);

  /**
   * Sends one keyboard event to the page's focused element (see {@link KeyEvent}; {@link
   * tarnwick.cef.awt.AwtKeyEvents} converts AWT's). Give the browser the focus first ({@link
   * #setFocus}): as in CEF, a browser without it need not take typing or show a caret.
   */
  void sendKeyEvent(KeyEvent event);

  /** The view showing the browser gained ({@code true}) or lost the keyboard focus. */
  void setFocus(boolean focus);

  /** The view rectangle changed: the browser asks the peer's {@code getViewRect} again. */
  void wasResized();

  /** Closes the browser; the peer gets no further calls. Closing twice does nothing. */
  @Override
  void close();
}
