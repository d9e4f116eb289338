package tarnwick.cef.jni;

import java.util.List;
import java.util.Objects;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.MouseButton;
import tarnwick.cef.QuestionAnswerer;
import tarnwick.cef.RenderHandlerPeer;

/**
 * One off-screen browser inside this Java VM. CEF asks {@code peer} where the view is and what the
 * screen is like, and hands it every frame (see {@link RenderHandlerPeer}); those calls arrive on the
 * thread that pumps the message loop, while it pumps.
 *
 * <p>The browser is created asynchronously: it becomes ready once the message loop has run, and
 * until then navigation and input are ignored. Coordinates are view pixels. After {@link #close()}
 * every other method throws {@link IllegalStateException}, as does every method once CEF has been
 * shut down. Safe to use from any thread.
 *
 * <p>Closing takes effect for the application at once: from {@link #close()} on the peer gets no
 * call. CEF can close only a browser it has created, so a browser closed before it is ready is
 * closed as soon as CEF has created it (noticed while the message loop runs).
 *
 * <p>Every frame arrives in a new direct buffer that belongs to the peer, unless the peer implements
 * {@link ReusedFrameBuffers}: then it arrives in a buffer tavrel reuses, valid only until {@code
 * onPaint} returns. The VM frees direct buffers only after a garbage collection has found them
 * unreachable, so with a new buffer per frame the frames a peer has dropped can pile up to the size
 * of the heap; start the VM with a bound such as {@code -XX:MaxDirectMemorySize=64m} to have them
 * reclaimed as they go, or let the peer take reused buffers. A frame for which no buffer can be had
 * is dropped and reported in CEF's log.
 *
 * <p>A peer that also implements {@link PageEventPeer} hears the page's events (loads, history
 * state, title, address, cursor, tooltips, status text, context menus) on the same thread.
 */
public final class JNIBrowser implements AutoCloseable, QuestionAnswerer {
  // The handle of the native browser client, owned by this object from construction to the native
  // close (in close(), or later for a browser closed before it was ready). Read by the natives;
  // never 0.
  private final long nativeBrowserHandle;
  // close() has run: the application sees a closed browser. Guarded by this.
  private boolean closed;
  // closeBrowser has given the handle back. Guarded by this.
  private boolean nativeClosed;
  // Set with `closed` (under this); read without the lock by the guard peer on the UI thread, so
  // that a closed browser's callbacks never reach the application's peer.
  volatile boolean peerDetached;
  // Closed while not ready: the native close waits until CEF has created the browser. Written
  // under this, read without it by the guard peer.
  private volatile boolean closePending;

  /**
   * Creates a browser showing {@code url} that renders through {@code peer}.
   *
   * @throws IllegalStateException when CEF is not running
   */
  public JNIBrowser(String url, RenderHandlerPeer peer) {
    Objects.requireNonNull(url, "url");
    Objects.requireNonNull(peer, "peer");
    JNICef.requireRunning();
    // CEF calls the guard, never `peer` directly: a browser created after close() must not reach
    // the application.
    GuardPeers.GuardPeer guard = GuardPeers.guardFor(this, peer);
    nativeBrowserHandle = createBrowser(url, guard);
    if (nativeBrowserHandle == 0) {
      throw new IllegalStateException("the native browser could not be created");
    }
    JNICef.browserOpened(this);
  }

  // The popup constructor: the client is made now, CEF makes the browser once the opener's
  // OnBeforePopup hands it over.
  private JNIBrowser(RenderHandlerPeer peer, boolean popup) {
    Objects.requireNonNull(peer, "peer");
    JNICef.requireRunning();
    GuardPeers.GuardPeer guard = GuardPeers.guardFor(this, peer);
    nativeBrowserHandle = createPopupBrowser(guard);
    JNICef.browserOpened(this);
  }

  /**
   * Makes the browser of a popup a page asks for: on the thread that pumps, inside the opener's
   * {@link PageEventPeer#onBeforePopup}, which then returns its {@link #popupHandle()}. It becomes
   * ready once CEF has created the popup; a handle that is not returned there leaves a browser
   * that never becomes ready (close it).
   */
  public static JNIBrowser createPopup(RenderHandlerPeer peer) {
    return new JNIBrowser(peer, true);
  }

  /** The number {@link PageEventPeer#onBeforePopup} returns to give the popup this browser. */
  public long popupHandle() {
    return nativeBrowserHandle;
  }

  /** Whether CEF has created the browser; before that, navigation and input have no effect. */
  public synchronized boolean isBrowserReady() {
    requireOpen();
    return isReady();
  }

  /** Loads {@code url} into the main frame. */
  public synchronized void navigate(String url) {
    Objects.requireNonNull(url, "url");
    requireOpen();
    loadURL(url);
  }

  /** Reloads the page, bypassing the cache when {@code ignoreCache}. */
  public synchronized void reloadPage(boolean ignoreCache) {
    requireOpen();
    reload(ignoreCache);
  }

  /** The mouse moved to ({@code x}, {@code y}); {@code mouseLeave} when it left the view. */
  public synchronized void mouseMoved(int x, int y, boolean mouseLeave) {
    requireOpen();
    sendMouseMoveEvent(x, y, mouseLeave);
  }

  /** The left button was pressed ({@code mouseUp} false) or released at ({@code x}, {@code y}). */
  public synchronized void mouseClicked(int x, int y, boolean mouseUp, int clickCount) {
    requireOpen();
    sendMouseClickEvent(x, y, mouseUp, clickCount);
  }

  /** The wheel turned by ({@code deltaX}, {@code deltaY}) over ({@code x}, {@code y}). */
  public synchronized void mouseWheelMoved(int x, int y, int deltaX, int deltaY) {
    requireOpen();
    sendMouseWheelEvent(x, y, deltaX, deltaY);
  }

  /**
   * {@code button} (a {@link MouseButton} code: 0 left, 1 middle, 2 right) was pressed or released
   * at ({@code x}, {@code y}) with {@code modifiers} (CEF's event flags).
   */
  public synchronized void mouseClicked(
      int x, int y, int button, boolean mouseUp, int clickCount, int modifiers) {
    if (button < 0 || button > 2) {
      throw new IllegalArgumentException("mouse button must be 0, 1 or 2: " + button);
    }
    requireOpen();
    sendMouseClickWithButton(x, y, button, mouseUp, clickCount, modifiers);
  }

  /** The mouse moved with {@code modifiers} (CEF's event flags); held buttons are added. */
  public synchronized void mouseMoved(int x, int y, boolean mouseLeave, int modifiers) {
    requireOpen();
    sendMouseMoveWithModifiers(x, y, mouseLeave, modifiers);
  }

  /** The wheel turned with {@code modifiers} (CEF's event flags); held buttons are added. */
  public synchronized void mouseWheelMoved(int x, int y, int deltaX, int deltaY, int modifiers) {
    requireOpen();
    sendMouseWheelWithModifiers(x, y, deltaX, deltaY, modifiers);
  }

  /**
   * Runs an edit command of the main frame: 0 undo, 1 redo, 2 cut, 3 copy, 4 paste, 5 delete, 6
   * select all.
   */
  public synchronized void edit(int command) {
    if (command < 0 || command > 6) {
      throw new IllegalArgumentException("edit command must be 0-6: " + command);
    }
    requireOpen();
    editCommand(command);
  }

  /** A key event for the page's focused element (see {@link KeyEvent}). */
  public synchronized void keyEvent(KeyEvent event) {
    Objects.requireNonNull(event, "event");
    requireOpen();
    sendKeyEvent(event.type().code(), event.modifiers(), event.windowsKeyCode(),
        event.nativeKeyCode(), event.isSystemKey(), event.character(),
        event.unmodifiedCharacter());
  }

  /** The view showing the browser gained ({@code focus} true) or lost the keyboard focus. */
  public synchronized void focusChanged(boolean focus) {
    requireOpen();
    setFocus(focus);
  }

  /** The view's size or screen changed: CEF asks the peer again and repaints. */
  public synchronized void viewResized() {
    requireOpen();
    wasResized();
  }

  /** Goes one entry back in the main frame's history; nothing when there is none. */
  public synchronized void navigateBack() {
    requireOpen();
    goBack();
  }

  /** Goes one entry forward in the main frame's history; nothing when there is none. */
  public synchronized void navigateForward() {
    requireOpen();
    goForward();
  }

  /** Stops the main frame's load in progress, if any. */
  public synchronized void stopLoading() {
    requireOpen();
    stopLoad();
  }

  /**
   * Runs {@code code} in the main frame's page; {@code url} (may be empty) and {@code line} name the
   * script in the page's error reports.
   */
  public synchronized void runJavaScript(String code, String url, int line) {
    Objects.requireNonNull(code, "code");
    Objects.requireNonNull(url, "url");
    requireOpen();
    executeJavaScript(code, url, line);
  }

  /**
   * Answers a question of the page (see {@link QuestionAnswerer}); any thread. After {@link
   * #close()} the answer is ignored: the browser withdrew its questions when it closed.
   */
  @Override
  public synchronized boolean answerQuestion(long questionId, boolean accept, int number,
      String text, List<String> paths, boolean keepOpen) {
    if (closed || nativeClosed) {
      return true;
    }
    String[] pathArray = paths == null ? new String[0] : paths.toArray(new String[0]);
    return answerQuestion(
        questionId, accept, number, text == null ? "" : text, pathArray, keepOpen);
  }

  /**
   * Starts or updates an input-method composition; {@code underlines} flattened five ints each
   * (from, to, color, backgroundColor, thick 0/1), ranges as pairs (-1, -1: none).
   */
  public synchronized void composition(String text, int[] underlines, int replacementFrom,
      int replacementTo, int selectionFrom, int selectionTo) {
    Objects.requireNonNull(text, "text");
    requireOpen();
    imeSetComposition(text, underlines == null ? new int[0] : underlines, replacementFrom,
        replacementTo, selectionFrom, selectionTo);
  }

  /** Commits {@code text} in place of the composition (or of the replacement range). */
  public synchronized void commitText(
      String text, int replacementFrom, int replacementTo, int relativeCursorPos) {
    Objects.requireNonNull(text, "text");
    requireOpen();
    imeCommitText(text, replacementFrom, replacementTo, relativeCursorPos);
  }

  /** Commits the composition as it stands. */
  public synchronized void finishComposingText(boolean keepSelection) {
    requireOpen();
    imeFinishComposingText(keepSelection);
  }

  /** Drops the composition. */
  public synchronized void cancelComposition() {
    requireOpen();
    imeCancelComposition();
  }

  /**
   * A drag entered the view: {@code texts} are the link URL, link title, fragment text, fragment
   * HTML and its base URL (five entries, empty for none), {@code files} absolute paths. Refuses
   * data that carries nothing with {@link IllegalArgumentException}.
   */
  public synchronized void dragEnter(
      String[] texts, String[] files, int x, int y, int modifiers, int allowedOps) {
    Objects.requireNonNull(texts, "texts");
    Objects.requireNonNull(files, "files");
    if (texts.length != 5) {
      throw new IllegalArgumentException("drag texts are five: link URL, title, text, HTML, base");
    }
    boolean empty = files.length == 0;
    for (int i : new int[] {0, 2, 3}) {
      empty &= texts[i] == null || texts[i].isEmpty();
    }
    if (empty) {
      throw new IllegalArgumentException("a drag needs a link, text, HTML or a file");
    }
    requireOpen();
    dragTargetDragEnter(texts, files, x, y, modifiers, allowedOps);
  }

  /** The drag moved over the view. */
  public synchronized void dragOver(int x, int y, int modifiers, int allowedOps) {
    requireOpen();
    dragTargetDragOver(x, y, modifiers, allowedOps);
  }

  /** The drag left the view. */
  public synchronized void dragLeave() {
    requireOpen();
    dragTargetDragLeave();
  }

  /** The drag was dropped on the view. */
  public synchronized void drop(int x, int y, int modifiers) {
    requireOpen();
    dragTargetDrop(x, y, modifiers);
  }

  /** The page's own drag ended at x, y with {@code operation}. */
  public synchronized void dragSourceEnded(int x, int y, int operation) {
    requireOpen();
    dragSourceEndedAt(x, y, operation);
  }

  /** The page's own drag is over (alone: cancelled). */
  public synchronized void dragSourceSystemEnded() {
    requireOpen();
    dragSourceSystemDragEnded();
  }

  /** Whether {@link #close()} has run. */
  public synchronized boolean isClosed() {
    return closed;
  }

  /**
   * Closes the browser and gives back the native side's resources. Later calls of close do nothing;
   * every other method then throws {@link IllegalStateException}, and the peer gets no more calls.
   * A browser that is not ready yet is closed by CEF as soon as it has been created.
   */
  @Override
  public synchronized void close() {
    if (closed) {
      return;
    }
    closed = true;
    peerDetached = true;
    if (JNICef.isRunning() && !isReady()) {
      // Closing now would close nothing: the browser CEF creates later would stay open with a
      // handle nobody holds. The message loop's hooks finish the close once it exists.
      closePending = true;
      JNICef.browserClosePending(this);
      return;
    }
    releaseNative();
  }

  /**
   * UI thread: completes a pending close once CEF has created the browser. Called after each pass
   * of the message loop and from the browser's own callbacks.
   */
  void closeIfCreated() {
    if (!closePending) {
      return;
    }
    synchronized (this) {
      if (closePending && JNICef.isRunning() && isReady()) {
        releaseNative();
      }
    }
  }

  /** UI thread, before CEF shuts down: gives the handle back whether or not the browser exists. */
  synchronized void closeForShutdown() {
    closed = true;
    peerDetached = true;
    releaseNative();
  }

  // Calls closeBrowser at most once over the object's life.
  private void releaseNative() {
    assert Thread.holdsLock(this);
    if (nativeClosed) {
      return;
    }
    nativeClosed = true;
    closePending = false;
    if (JNICef.isRunning()) {
      closeBrowser();
    }
    JNICef.browserClosed(this);
  }

  /**
   * Calls DevTools method {@code method} with {@code paramsJson} (a JSON object; null or empty for
   * none) on this browser's page. The future completes on CEF's UI thread with the result object
   * as JSON text, or exceptionally with a {@link tarnwick.cef.DevToolsException} carrying
   * DevTools' error. A method name or params that do not read throw IllegalArgumentException and
   * nothing is sent.
   */
  public synchronized java.util.concurrent.CompletableFuture<String> devToolsMethod(
      String method, String paramsJson) {
    Objects.requireNonNull(method, "method");
    requireOpen();
    java.util.concurrent.CompletableFuture<String> future =
        new java.util.concurrent.CompletableFuture<>();
    byte[] params = (paramsJson == null ? "" : paramsJson)
        .getBytes(java.nio.charset.StandardCharsets.UTF_8);
    int id = executeDevToolsMethod(method, params, new DevToolsReceiver() {
      @Override
      public void onDevToolsResult(boolean success, byte[] json) {
        String text = new String(json, java.nio.charset.StandardCharsets.UTF_8);
        if (success) {
          future.complete(text);
        } else {
          future.completeExceptionally(new tarnwick.cef.DevToolsException(method, text));
        }
      }

      @Override
      public void onDevToolsEvent(String name, byte[] paramsJson) {}
    });
    if (id == 0 && !future.isDone()) {
      future.completeExceptionally(new tarnwick.cef.DevToolsException(method,
          "{\"code\":-32000,\"message\":\"the browser is closed\"}"));
    }
    return future;
  }

  /**
   * Sets the zoom level (0 is 100%, each level a factor of 1.2); one that is not finite or lies
   * outside -7.6 to 8.8 (25% to 500%) throws IllegalArgumentException and changes nothing.
   */
  public synchronized void zoom(double level) {
    requireOpen();
    setZoomLevel(level);
  }

  /** Hides the browser (nothing painted, no frames made) or shows it (a whole frame at once). */
  public synchronized void hide(boolean hidden) {
    requireOpen();
    wasHidden(hidden);
  }

  /** The most frames painted a second, 1 to 60; others throw IllegalArgumentException. */
  public synchronized void frameRate(int framesPerSecond) {
    requireOpen();
    setWindowlessFrameRate(framesPerSecond);
  }

  /** Mutes the page's audio or unmutes it. */
  public synchronized void mute(boolean muted) {
    requireOpen();
    setAudioMuted(muted);
  }

  /** Finds {@code text} in the page; results are the peer's onFindResult events. */
  public synchronized void findText(
      String text, boolean forward, boolean matchCase, boolean findNext) {
    Objects.requireNonNull(text, "text");
    requireOpen();
    find(text, forward, matchCase, findNext);
  }

  /** Ends the find; {@code clearSelection} drops the active match's selection. */
  public synchronized void stopFindingText(boolean clearSelection) {
    requireOpen();
    stopFinding(clearSelection);
  }

  /** DevTools events go to {@code receiver} from now on; null stops them. */
  public synchronized void devToolsEvents(DevToolsReceiver receiver) {
    requireOpen();
    setDevToolsEventReceiver(receiver);
  }

  private void requireOpen() {
    if (closed) {
      throw new IllegalStateException("browser is closed");
    }
    JNICef.requireRunning();
  }

  // The natives of tavrel; all but createBrowser read nativeBrowserHandle. createBrowser returns 0
  // when CEF refuses; the others do nothing (and log a WARNING) for a handle that is not live.
  private static native long createBrowser(String url, Object renderHandlerPeer);

  private static native long createPopupBrowser(Object renderHandlerPeer);

  private native void closeBrowser();

  private native boolean isReady();

  private native void loadURL(String url);

  private native void reload(boolean ignoreCache);

  private native void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount);

  private native void sendMouseMoveEvent(int x, int y, boolean mouseLeave);

  private native void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);

  private native void wasResized();

  // `type` is KeyEvent.Type's code (0-3), `modifiers` CEF's event flags as unsigned bits.
  private native void sendKeyEvent(int type, int modifiers, int windowsKeyCode, int nativeKeyCode,
      boolean isSystemKey, char character, char unmodifiedCharacter);

  private native void setFocus(boolean focus);

  private native boolean answerQuestion(long questionId, boolean accept, int number, String text,
      String[] paths, boolean keepOpen);

  private native void goBack();

  // `button` 0-2, `modifiers` CEF's event flags as unsigned bits (MouseNatives.cpp).
  private native void sendMouseClickWithButton(
      int x, int y, int button, boolean mouseUp, int clickCount, int modifiers);

  private native void sendMouseMoveWithModifiers(int x, int y, boolean mouseLeave, int modifiers);

  private native void sendMouseWheelWithModifiers(
      int x, int y, int deltaX, int deltaY, int modifiers);

  private native void editCommand(int command);

  private native void goForward();

  private native void stopLoad();

  private native void executeJavaScript(String code, String url, int line);

  private native void imeSetComposition(String text, int[] underlines, int replacementFrom,
      int replacementTo, int selectionFrom, int selectionTo);

  private native void imeCommitText(
      String text, int replacementFrom, int replacementTo, int relativeCursorPos);

  private native void imeFinishComposingText(boolean keepSelection);

  private native void imeCancelComposition();

  private native void dragTargetDragEnter(
      String[] texts, String[] files, int x, int y, int modifiers, int allowedOps);

  private native void dragTargetDragOver(int x, int y, int modifiers, int allowedOps);

  private native void dragTargetDragLeave();

  private native void dragTargetDrop(int x, int y, int modifiers);

  private native void dragSourceEndedAt(int x, int y, int operation);

  private native void dragSourceSystemDragEnded();

  private native int executeDevToolsMethod(
      String method, byte[] paramsJson, DevToolsReceiver receiver);

  private native void setDevToolsEventReceiver(DevToolsReceiver receiver);

  private native void setZoomLevel(double level);

  private native void find(String text, boolean forward, boolean matchCase, boolean findNext);

  private native void stopFinding(boolean clearSelection);

  private native void wasHidden(boolean hidden);

  private native void setWindowlessFrameRate(int framesPerSecond);

  private native void setAudioMuted(boolean muted);
}
