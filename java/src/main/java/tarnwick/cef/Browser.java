package tarnwick.cef;

import java.util.List;
import java.util.concurrent.CompletableFuture;

/**
 * One off-screen browser, whichever mode runs it. Its frames and geometry questions go to the {@link
 * RenderHandlerPeer} it was created with.
 *
 * <p>Any thread may call its methods (see {@link CefRuntime}: calls from other threads than the
 * runtime's are handed to it, in call order). Every method but {@link #close()}, {@link
 * #isClosed()} and the getters throws {@link IllegalStateException} once the browser is closed.
 * Operations sent before the browser is ready are ignored by the browser, as CEF ignores them.
 *
 * <p>The keyboard, history, loading, script, listener, mouse-button and edit operations have
 * defaults that refuse them with {@link UnsupportedOperationException} (the mouse ones pass a
 * left-button event without modifiers on to the original methods), so implementations written
 * without them still compile; both runtimes' browsers implement them all.
 *
 * <p>Mouse buttons: the browser remembers which buttons are down from the clicks it was sent and
 * gives every later move and wheel event those buttons, so a press, moves and a release drag (select
 * text, move a slider). A move with {@code mouseLeave} forgets them.
 */
public interface Browser extends AutoCloseable {
  /** True once the runtime has created the browser (the runtime must be pumped for that). */
  boolean isReady();

  /**
   * Whether the browser is closed, by {@link #close()} or by its page ({@code window.close()}), so
   * that work queued for it can tell before its methods refuse. Never throws. The default answers
   * false; both runtimes' browsers answer.
   */
  default boolean isClosed() {
    return false;
  }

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
  default void sendKeyEvent(KeyEvent event) {
    throw new UnsupportedOperationException(getClass().getName() + " has no sendKeyEvent");
  }

  /** The view showing the browser gained ({@code true}) or lost the keyboard focus. */
  default void setFocus(boolean focus) {
    throw new UnsupportedOperationException(getClass().getName() + " has no setFocus");
  }

  /** The view rectangle changed: the browser asks the peer's {@code getViewRect} again. */
  void wasResized();

  /** Goes one entry back in the main frame's history; nothing when there is none. */
  default void goBack() {
    throw new UnsupportedOperationException(getClass().getName() + " has no goBack");
  }

  /** Goes one entry forward in the main frame's history; nothing when there is none. */
  default void goForward() {
    throw new UnsupportedOperationException(getClass().getName() + " has no goForward");
  }

  /** Stops the main frame's load in progress, if any (the load then fails as aborted). */
  default void stopLoad() {
    throw new UnsupportedOperationException(getClass().getName() + " has no stopLoad");
  }

  /**
   * Runs {@code code} in the main frame's page. {@code scriptUrl} (may be empty) and {@code
   * startLine} name the script in the page's error reports; nothing comes back, a failing script
   * fails in the page.
   */
  default void executeJavaScript(String code, String scriptUrl, int startLine) {
    throw new UnsupportedOperationException(getClass().getName() + " has no executeJavaScript");
  }

  /** Runs {@code code} in the main frame's page, with no script URL and line 0. */
  default void executeJavaScript(String code) {
    executeJavaScript(code, "", 0);
  }

  /**
   * Runs {@code expression} (an expression or statements, as {@code eval} takes them) in the main
   * frame's page and completes with its value as JSON ("2" for {@code 1+1}, an object's JSON,
   * "null" for undefined; a promise's settled value). A thrown error completes the future
   * exceptionally with {@link ScriptEvaluations.ScriptError} carrying its message; a page that
   * navigates away or a browser that closes cancels it. The value travels through the page's query
   * channel ({@code window.cefQuery}), so it needs a page where queries work (a page whose content
   * security policy forbids {@code eval} fails it). Any thread; never wait for the future on the
   * runtime's pumping thread without pumping ({@link CefRuntime#pumpUntil}).
   */
  default CompletableFuture<String> evaluateJavaScript(String expression) {
    throw new UnsupportedOperationException(getClass().getName() + " has no evaluateJavaScript");
  }

  /**
   * Makes {@code listener} this browser's only listener (null: none), replacing every listener
   * added before. Events that happen before the listener is set are not replayed.
   */
  default void setListener(BrowserListener listener) {
    throw new UnsupportedOperationException(getClass().getName() + " has no setListener");
  }

  /**
   * Adds {@code listener} after the browser's listeners: it hears every event from now on, in the
   * order listeners were added (the one given at creation first). A question goes to the first
   * listener that takes it, and only to it. Adding one that is there already does nothing.
   */
  default void addListener(BrowserListener listener) {
    throw new UnsupportedOperationException(getClass().getName() + " has no addListener");
  }

  /** Removes {@code listener}; it hears nothing from the next event on. */
  default void removeListener(BrowserListener listener) {
    throw new UnsupportedOperationException(getClass().getName() + " has no removeListener");
  }

  /** The main frame's address as the page last reported it (the creation URL before). Any thread. */
  default String getURL() {
    throw new UnsupportedOperationException(getClass().getName() + " has no getURL");
  }

  /** The page's title as last reported ("" before). Any thread. */
  default String getTitle() {
    throw new UnsupportedOperationException(getClass().getName() + " has no getTitle");
  }

  /** Whether the main frame is loading, as last reported. Any thread. */
  default boolean isLoading() {
    throw new UnsupportedOperationException(getClass().getName() + " has no isLoading");
  }

  /** Whether the history has an entry to go back to, as last reported. Any thread. */
  default boolean canGoBack() {
    throw new UnsupportedOperationException(getClass().getName() + " has no canGoBack");
  }

  /** Whether the history has an entry to go forward to, as last reported. Any thread. */
  default boolean canGoForward() {
    throw new UnsupportedOperationException(getClass().getName() + " has no canGoForward");
  }

  /**
   * Presses ({@code mouseUp} false) or releases {@code button} at (x, y). {@code clickCount} is 1
   * for a single click, 2 for the second click of a double click; {@code modifiers} are {@link
   * EventFlags} (Shift, Control, Alt, Command, AltGr, the lock states). A press of {@link
   * MouseButton#RIGHT} opens the page's context menu (see {@link BrowserListener#onContextMenu}).
   */
  default void sendMouseClickEvent(
      int x, int y, MouseButton button, boolean mouseUp, int clickCount, int modifiers) {
    if (button != MouseButton.LEFT || modifiers != 0) {
      throw new UnsupportedOperationException(getClass().getName() + " has only the left button");
    }
    sendMouseClickEvent(x, y, mouseUp, clickCount);
  }

  /** Moves the mouse with {@code modifiers} ({@link EventFlags}); held buttons are added. */
  default void sendMouseMoveEvent(int x, int y, boolean mouseLeave, int modifiers) {
    if (modifiers != 0) {
      throw new UnsupportedOperationException(getClass().getName() + " has no mouse modifiers");
    }
    sendMouseMoveEvent(x, y, mouseLeave);
  }

  /** Turns the wheel with {@code modifiers} ({@link EventFlags}); held buttons are added. */
  default void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY, int modifiers) {
    if (modifiers != 0) {
      throw new UnsupportedOperationException(getClass().getName() + " has no mouse modifiers");
    }
    sendMouseWheelEvent(x, y, deltaX, deltaY);
  }

  /** Undoes the last edit in the focused field of the page (CEF's frame edit commands). */
  default void undo() {
    throw new UnsupportedOperationException(getClass().getName() + " has no undo");
  }

  /** Redoes the edit undone last. */
  default void redo() {
    throw new UnsupportedOperationException(getClass().getName() + " has no redo");
  }

  /** Cuts the selection of an editable field to the clipboard. */
  default void cut() {
    throw new UnsupportedOperationException(getClass().getName() + " has no cut");
  }

  /** Copies the page's selection to the clipboard. */
  default void copy() {
    throw new UnsupportedOperationException(getClass().getName() + " has no copy");
  }

  /** Pastes the clipboard into the focused editable field. */
  default void paste() {
    throw new UnsupportedOperationException(getClass().getName() + " has no paste");
  }

  /** Deletes the selection of the focused editable field. */
  default void delete() {
    throw new UnsupportedOperationException(getClass().getName() + " has no delete");
  }

  /** Selects everything in the focused field, or the whole page. */
  default void selectAll() {
    throw new UnsupportedOperationException(getClass().getName() + " has no selectAll");
  }

  /**
   * Starts or updates an input-method composition in the focused element: {@code text} shown
   * underlined as {@code underlines} say (may be empty), replacing {@code replacementRange} of the
   * element's text ({@link Range#INVALID}: the selection), with the caret or selection at {@code
   * selectionRange} inside the composition. An empty {@code text} ends the composition with nothing.
   */
  default void imeSetComposition(
      String text,
      List<CompositionUnderline> underlines,
      Range replacementRange,
      Range selectionRange) {
    throw new UnsupportedOperationException(getClass().getName() + " has no imeSetComposition");
  }

  /**
   * Inserts {@code text} into the focused element, ending any composition, replacing {@code
   * replacementRange} ({@link Range#INVALID}: the composition or selection); the caret moves {@code
   * relativeCursorPos} from the end of the inserted text.
   */
  default void imeCommitText(String text, Range replacementRange, int relativeCursorPos) {
    throw new UnsupportedOperationException(getClass().getName() + " has no imeCommitText");
  }

  /** Commits the composition as it stands; {@code keepSelection} keeps the selection in it. */
  default void imeFinishComposingText(boolean keepSelection) {
    throw new UnsupportedOperationException(
        getClass().getName() + " has no imeFinishComposingText");
  }

  /** Drops the composition, leaving the element's text as it was before it. */
  default void imeCancelComposition() {
    throw new UnsupportedOperationException(getClass().getName() + " has no imeCancelComposition");
  }

  /**
   * Something dragged from outside entered the view at view point {@code x}, {@code y}: the page
   * sees {@code dragenter} with {@code data}. {@code modifiers} are {@link EventFlags},
   * {@code allowedOps} a {@link DragOperations} mask. The page's answer comes to {@link
   * BrowserListener#onUpdateDragCursor}. Empty data is refused with {@link
   * IllegalArgumentException} and changes nothing.
   */
  default void dragTargetDragEnter(DragData data, int x, int y, int modifiers, int allowedOps) {
    throw new UnsupportedOperationException(getClass().getName() + " has no dragTargetDragEnter");
  }

  /** The drag that entered moved over the view (nothing without one). */
  default void dragTargetDragOver(int x, int y, int modifiers, int allowedOps) {
    throw new UnsupportedOperationException(getClass().getName() + " has no dragTargetDragOver");
  }

  /** The drag that entered left the view without a drop. */
  default void dragTargetDragLeave() {
    throw new UnsupportedOperationException(getClass().getName() + " has no dragTargetDragLeave");
  }

  /** The drag that entered was dropped at {@code x}, {@code y}: the page sees {@code drop}. */
  default void dragTargetDrop(int x, int y, int modifiers) {
    throw new UnsupportedOperationException(getClass().getName() + " has no dragTargetDrop");
  }

  /**
   * The drag the page started (a {@link BrowserListener#onStartDragging} that returned true) ended
   * at view point {@code x}, {@code y} with {@code operation} ({@link DragOperations#NONE}: not
   * dropped). Follow it with {@link #dragSourceSystemDragEnded()}.
   */
  default void dragSourceEndedAt(int x, int y, int operation) {
    throw new UnsupportedOperationException(getClass().getName() + " has no dragSourceEndedAt");
  }

  /**
   * The drag the page started is over; alone (without {@link #dragSourceEndedAt}) it cancels it.
   * The page sees its {@code dragend}.
   */
  default void dragSourceSystemDragEnded() {
    throw new UnsupportedOperationException(
        getClass().getName() + " has no dragSourceSystemDragEnded");
  }

  /**
   * Calls DevTools protocol method {@code method} (for example {@code "Runtime.evaluate"}) with
   * {@code paramsJson}, a JSON object (null or empty: none), on this browser's page, as CEF's
   * {@code ExecuteDevToolsMethod}. The future completes with the result object as JSON text,
   * whole (a screenshot of many megabytes included), or exceptionally with a {@link
   * DevToolsException} carrying DevTools' error (an unknown method, bad params, a closed
   * browser). A method name that is not letters, digits, "." and "_" or params that are not one
   * JSON object throw {@link IllegalArgumentException} and nothing is sent. Out of process the
   * params may take at most about 1 MiB (the program's line limit); results and events have no
   * limit.
   */
  default CompletableFuture<String> executeDevToolsMethod(String method, String paramsJson) {
    throw new UnsupportedOperationException(getClass().getName() + " has no executeDevTools");
  }

  /**
   * Adds a listener of this browser's DevTools events (those of the domains enabled through
   * {@link #executeDevToolsMethod}); events come only while at least one listener is registered.
   * Closing the registration removes the listener.
   */
  default Registration addDevToolsEventListener(DevToolsEventListener listener) {
    throw new UnsupportedOperationException(getClass().getName() + " has no DevTools events");
  }

  /**
   * Prints this browser's page to the PDF file {@code path} (absolute; an existing file is
   * replaced) as CEF's {@code PrintToPDF}; null settings take the defaults. The file appears whole
   * or not at all. The future completes with true once the file is in place; it never completes
   * with false: a relative path, a missing or unwritable directory or bad settings fail it with
   * {@link IllegalArgumentException}, a print that failed (page ranges selecting no page, a write
   * error, a closed browser) with an {@link java.io.IOException} (see {@link PdfPrinting}).
   */
  default CompletableFuture<Boolean> printToPDF(java.nio.file.Path path, PdfPrintSettings settings) {
    throw new UnsupportedOperationException(getClass().getName() + " has no printToPDF");
  }

  /**
   * Zooms the page as a desktop browser does, with CEF's meaning: level 0 is 100%, each level a
   * factor of 1.2 (level 1 is 120%, -1 about 83%). The page lays itself out at the view size
   * divided by the factor and draws at the view's size. A level that is not finite or lies outside
   * -7.6 to 8.8 (25% to 500%) throws {@link IllegalArgumentException} and changes nothing.
   */
  default void setZoomLevel(double level) {
    throw new UnsupportedOperationException(getClass().getName() + " has no setZoomLevel");
  }

  /**
   * Finds {@code text} in the page, as CEF's {@code Find}: the matches are marked, the active one
   * selected and scrolled into view. A new search ({@code findNext} false) activates the first
   * match ({@code forward}) or the last; {@code findNext} moves to the next or previous match of
   * the same search, wrapping round. Results come to the listeners' {@link
   * BrowserListener#onFindResult}.
   */
  default void find(String text, boolean forward, boolean matchCase, boolean findNext) {
    throw new UnsupportedOperationException(getClass().getName() + " has no find");
  }

  /** Ends the find: the marks go, and with {@code clearSelection} the active match's selection. */
  default void stopFinding(boolean clearSelection) {
    throw new UnsupportedOperationException(getClass().getName() + " has no stopFinding");
  }

  /**
   * Hides the browser ({@code true}) or shows it again, as CEF's {@code WasHidden}: hidden, it
   * paints nothing and its engine stops producing frames (the page's animations pause, as in a
   * hidden desktop tab); shown, it paints a whole frame at once.
   */
  default void wasHidden(boolean hidden) {
    throw new UnsupportedOperationException(getClass().getName() + " has no wasHidden");
  }

  /**
   * The most frames a second the browser paints, CEF's 1 to 60. Anything else throws {@link
   * IllegalArgumentException} and changes nothing. Until set, every frame the engine makes.
   */
  default void setWindowlessFrameRate(int framesPerSecond) {
    throw new UnsupportedOperationException(
        getClass().getName() + " has no setWindowlessFrameRate");
  }

  /**
   * Mutes the page's audio, as CEF's {@code SetAudioMuted}: its media elements and audio contexts,
   * also those it creates later, are silent while muted (its media elements report {@code muted}).
   */
  default void setAudioMuted(boolean muted) {
    throw new UnsupportedOperationException(getClass().getName() + " has no setAudioMuted");
  }

  /** Whether the audio was last set muted (false until then). */
  default boolean isAudioMuted() {
    return false;
  }

  /** The zoom level last set (0 until then). */
  default double getZoomLevel() {
    return 0;
  }

  /** Closes the browser; the peer gets no further calls. Closing twice does nothing. */
  @Override
  void close();
}
