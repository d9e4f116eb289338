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

  /** The view rectangle changed: the browser asks the peer's {@code getViewRect} again. */
  void wasResized();

  /** Goes one entry back in the main frame's history; nothing when there is none. */
  void goBack();

  /** Goes one entry forward in the main frame's history; nothing when there is none. */
  void goForward();

  /** Stops the main frame's load in progress, if any (the load then fails as aborted). */
  void stopLoad();

  /**
   * Runs {@code code} in the main frame's page. {@code scriptUrl} (may be empty) and {@code
   * startLine} name the script in the page's error reports; nothing comes back, a failing script
   * fails in the page.
   */
  void executeJavaScript(String code, String scriptUrl, int startLine);

  /** Runs {@code code} in the main frame's page, with no script URL and line 0. */
  default void executeJavaScript(String code) {
    executeJavaScript(code, "", 0);
  }

  /**
   * Sets the listener of this browser's page events, replacing the earlier one; null removes it.
   * Events that happen before the listener is set are not replayed.
   */
  void setListener(BrowserListener listener);

  /** Closes the browser; the peer gets no further calls. Closing twice does nothing. */
  @Override
  void close();
}
