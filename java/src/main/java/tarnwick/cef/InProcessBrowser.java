package tarnwick.cef;

import java.util.List;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.function.Consumer;
import tarnwick.cef.jni.JNIBrowser;

/**
 * The common browser API over a {@link JNIBrowser}, for {@link InProcessRuntime}. Thread safety:
 * safe; the native browser is made and used on the runtime's thread. Calls on the runtime's thread go to the
 * native side at once; calls from other threads are handed to the runtime's thread in call order
 * (as are calls made before a browser created from another thread exists).
 */
final class InProcessBrowser implements Browser {
  private final InProcessRuntime runtime;
  // Set once on the runtime thread, when the native browser is made.
  volatile JNIBrowser jni;
  final BrowserListeners listeners;
  final OpenQuestions questions = new OpenQuestions();
  final ScriptEvaluations evaluations = new ScriptEvaluations();
  // The page's queries; answered through the JNI browser from any thread.
  volatile QueryDispatch queries;
  // The runtime has created the browser (onAfterCreated), as last seen on the runtime thread.
  volatile boolean ready;
  // close() was called (on any thread): listeners hear nothing more.
  volatile boolean closeRequested;
  // onBeforeClose has been delivered (runtime thread only).
  private boolean closeTold;

  InProcessBrowser(InProcessRuntime runtime, BrowserListener first, String initialUrl) {
    this.runtime = runtime;
    this.listeners = new BrowserListeners(first);
    listeners.initialUrl(initialUrl);
  }

  // Runtime thread: the native browser exists.
  void created(JNIBrowser browser) {
    queries = new QueryDispatch(browser, evaluations);
    jni = browser;
  }

  // Runs `work` with the native browser: now on the runtime thread, else handed over. A closed
  // browser refuses at once; work handed over for one closed meanwhile is skipped.
  private void call(String operation, Consumer<JNIBrowser> work) {
    if (closeRequested) {
      throw new IllegalStateException("browser is closed (" + operation + ")");
    }
    JNIBrowser current = jni;
    if (current != null && runtime.onRuntimeThread()) {
      work.accept(current);
      return;
    }
    runtime.invokeLater(() -> {
      JNIBrowser now = jni;
      if (now != null && !closeRequested && !now.isClosed()) {
        work.accept(now);
      }
    });
  }

  @Override
  public boolean isReady() {
    JNIBrowser current = jni;
    if (current == null || closeRequested) {
      if (closeRequested) {
        throw new IllegalStateException("browser is closed");
      }
      return false;
    }
    // The native side answers from any thread.
    boolean now = current.isBrowserReady();
    ready = now;
    return now;
  }

  @Override
  public boolean isClosed() {
    JNIBrowser current = jni;
    return closeRequested || closeTold || (current != null && current.isClosed());
  }

  @Override
  public String getURL() {
    return listeners.url();
  }

  @Override
  public String getTitle() {
    return listeners.title();
  }

  @Override
  public boolean isLoading() {
    return listeners.loading();
  }

  @Override
  public boolean canGoBack() {
    return listeners.canGoBack();
  }

  @Override
  public boolean canGoForward() {
    return listeners.canGoForward();
  }

  @Override
  public void loadURL(String url) {
    String target = url == null ? "" : url;
    call("loadURL", b -> b.navigate(target));
  }

  @Override
  public void reload(boolean ignoreCache) {
    call("reload", b -> b.reloadPage(ignoreCache));
  }

  @Override
  public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {
    call("sendMouseMoveEvent", b -> b.mouseMoved(x, y, mouseLeave));
  }

  @Override
  public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {
    call("sendMouseClickEvent", b -> b.mouseClicked(x, y, mouseUp, clickCount));
  }

  @Override
  public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
    call("sendMouseWheelEvent", b -> b.mouseWheelMoved(x, y, deltaX, deltaY));
  }

  @Override
  public void sendKeyEvent(KeyEvent event) {
    Objects.requireNonNull(event, "event");
    call("sendKeyEvent", b -> b.keyEvent(event));
  }

  @Override
  public void setFocus(boolean focus) {
    call("setFocus", b -> b.focusChanged(focus));
  }

  @Override
  public void wasResized() {
    call("wasResized", JNIBrowser::viewResized);
  }

  @Override
  public void goBack() {
    call("goBack", JNIBrowser::navigateBack);
  }

  @Override
  public void goForward() {
    call("goForward", JNIBrowser::navigateForward);
  }

  @Override
  public void stopLoad() {
    call("stopLoad", JNIBrowser::stopLoading);
  }

  @Override
  public void executeJavaScript(String code, String scriptUrl, int startLine) {
    String script = code == null ? "" : code;
    String url = scriptUrl == null ? "" : scriptUrl;
    call("executeJavaScript", b -> b.runJavaScript(script, url, startLine));
  }

  @Override
  public CompletableFuture<String> evaluateJavaScript(String expression) {
    return evaluations.start(expression, script -> executeJavaScript(script, "", 0));
  }

  @Override
  public void sendMouseClickEvent(
      int x, int y, MouseButton button, boolean mouseUp, int clickCount, int modifiers) {
    int code = Objects.requireNonNull(button, "button").code();
    call("sendMouseClickEvent", b -> b.mouseClicked(x, y, code, mouseUp, clickCount, modifiers));
  }

  @Override
  public void sendMouseMoveEvent(int x, int y, boolean mouseLeave, int modifiers) {
    call("sendMouseMoveEvent", b -> b.mouseMoved(x, y, mouseLeave, modifiers));
  }

  @Override
  public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY, int modifiers) {
    call("sendMouseWheelEvent", b -> b.mouseWheelMoved(x, y, deltaX, deltaY, modifiers));
  }

  @Override
  public void undo() {
    edit("undo", 0);
  }

  @Override
  public void redo() {
    edit("redo", 1);
  }

  @Override
  public void cut() {
    edit("cut", 2);
  }

  @Override
  public void copy() {
    edit("copy", 3);
  }

  @Override
  public void paste() {
    edit("paste", 4);
  }

  @Override
  public void delete() {
    edit("delete", 5);
  }

  @Override
  public void selectAll() {
    edit("selectAll", 6);
  }

  private void edit(String operation, int command) {
    call(operation, b -> b.edit(command));
  }

  @Override
  public void imeSetComposition(String text, List<CompositionUnderline> underlines,
      Range replacementRange, Range selectionRange) {
    Range replacement = replacementRange == null ? Range.INVALID : replacementRange;
    Range selection = selectionRange == null ? Range.INVALID : selectionRange;
    String composed = text == null ? "" : text;
    int[] lines = ImeArguments.flatten(underlines);
    call("imeSetComposition", b -> b.composition(composed, lines, replacement.from(),
        replacement.to(), selection.from(), selection.to()));
  }

  @Override
  public void imeCommitText(String text, Range replacementRange, int relativeCursorPos) {
    Range replacement = replacementRange == null ? Range.INVALID : replacementRange;
    String committed = text == null ? "" : text;
    call("imeCommitText", b -> b.commitText(
        committed, replacement.from(), replacement.to(), relativeCursorPos));
  }

  @Override
  public void imeFinishComposingText(boolean keepSelection) {
    call("imeFinishComposingText", b -> b.finishComposingText(keepSelection));
  }

  @Override
  public void imeCancelComposition() {
    call("imeCancelComposition", JNIBrowser::cancelComposition);
  }

  @Override
  public void dragTargetDragEnter(DragData data, int x, int y, int modifiers, int allowedOps) {
    Objects.requireNonNull(data, "data");
    // Refused on the caller's thread: handed over, the refusal would reach nobody.
    if (data.isEmpty()) {
      throw new IllegalArgumentException("a drag needs a link, text, HTML or a file");
    }
    call("dragTargetDragEnter",
        b -> b.dragEnter(data.texts(), data.filePaths(), x, y, modifiers, allowedOps));
  }

  @Override
  public void dragTargetDragOver(int x, int y, int modifiers, int allowedOps) {
    call("dragTargetDragOver", b -> b.dragOver(x, y, modifiers, allowedOps));
  }

  @Override
  public void dragTargetDragLeave() {
    call("dragTargetDragLeave", JNIBrowser::dragLeave);
  }

  @Override
  public void dragTargetDrop(int x, int y, int modifiers) {
    call("dragTargetDrop", b -> b.drop(x, y, modifiers));
  }

  @Override
  public void dragSourceEndedAt(int x, int y, int operation) {
    call("dragSourceEndedAt", b -> b.dragSourceEnded(x, y, operation));
  }

  @Override
  public void dragSourceSystemDragEnded() {
    call("dragSourceSystemDragEnded", JNIBrowser::dragSourceSystemEnded);
  }

  // ---- DevTools, zoom and find ----

  // DevTools event listeners; the first turns the native side's events on (runtime thread).
  private final DevToolsListeners devToolsListeners = new DevToolsListeners(
      on -> call("addDevToolsEventListener", b -> b.devToolsEvents(on ? devToolsReceiver() : null)));
  private volatile double zoomLevel;

  private tarnwick.cef.jni.DevToolsReceiver devToolsReceiver() {
    return new tarnwick.cef.jni.DevToolsReceiver() {
      @Override
      public void onDevToolsEvent(String method, byte[] paramsJson) {
        devToolsListeners.deliver(InProcessBrowser.this, method,
            new String(paramsJson, java.nio.charset.StandardCharsets.UTF_8));
      }
    };
  }

  @Override
  public CompletableFuture<String> executeDevToolsMethod(String method, String paramsJson) {
    BrowserControls.checkDevToolsMethod(method);
    JNIBrowser current = jni;
    if (current != null && runtime.onRuntimeThread() && !closeRequested) {
      return current.devToolsMethod(method, paramsJson); // bad params throw here
    }
    // Handed over: what the native side refuses fails the future instead.
    CompletableFuture<String> result = new CompletableFuture<>();
    call("executeDevToolsMethod", b -> {
      try {
        b.devToolsMethod(method, paramsJson).whenComplete((json, failure) -> {
          if (failure != null) {
            result.completeExceptionally(failure);
          } else {
            result.complete(json);
          }
        });
      } catch (RuntimeException e) {
        result.completeExceptionally(e);
      }
    });
    return result;
  }

  @Override
  public CompletableFuture<Boolean> printToPDF(java.nio.file.Path path, PdfPrintSettings settings) {
    String target;
    try {
      target = PdfPrinting.target(path);
    } catch (IllegalArgumentException e) {
      return PdfPrinting.failed(e);
    }
    PdfPrintSettings copy = settings == null ? new PdfPrintSettings() : settings.copy();
    return InProcessCookies.onRuntime(runtime, () -> {
      JNIBrowser now = jni;
      if (now == null || closeRequested || now.isClosed()) {
        return PdfPrinting.failed(new java.io.IOException("the browser is not open"));
      }
      return tarnwick.cef.jni.JNIPdf.print(now, target, copy);
    });
  }

  @Override
  public Registration addDevToolsEventListener(DevToolsEventListener listener) {
    checkOpen();
    return devToolsListeners.add(listener);
  }

  @Override
  public void find(String text, boolean forward, boolean matchCase, boolean findNext) {
    String searched = text == null ? "" : text;
    call("find", b -> b.findText(searched, forward, matchCase, findNext));
  }

  @Override
  public void stopFinding(boolean clearSelection) {
    call("stopFinding", b -> b.stopFindingText(clearSelection));
  }

  @Override
  public void setZoomLevel(double level) {
    BrowserControls.checkZoomLevel(level);
    call("setZoomLevel", b -> b.zoom(level));
    zoomLevel = level;
  }

  @Override
  public double getZoomLevel() {
    return zoomLevel;
  }

  // ---- Idle cost and sound ----

  private volatile boolean audioMuted;

  @Override
  public void wasHidden(boolean hidden) {
    call("wasHidden", b -> b.hide(hidden));
  }

  @Override
  public void setWindowlessFrameRate(int framesPerSecond) {
    BrowserControls.checkFrameRate(framesPerSecond);
    call("setWindowlessFrameRate", b -> b.frameRate(framesPerSecond));
  }

  @Override
  public void setAudioMuted(boolean muted) {
    call("setAudioMuted", b -> b.mute(muted));
    audioMuted = muted;
  }

  @Override
  public boolean isAudioMuted() {
    return audioMuted;
  }

  @Override
  public void setListener(BrowserListener newListener) {
    checkOpen();
    listeners.set(newListener);
  }

  @Override
  public void addListener(BrowserListener listener) {
    checkOpen();
    listeners.add(listener);
  }

  @Override
  public void removeListener(BrowserListener listener) {
    listeners.remove(listener);
  }

  private void checkOpen() {
    if (isClosed()) {
      throw new IllegalStateException("browser is closed");
    }
  }

  /**
   * On the runtime thread: closes now and tells the listeners. From another thread: the
   * listeners hear nothing more from now on, and the close runs on the runtime thread.
   */
  @Override
  public void close() {
    if (!runtime.onRuntimeThread()) {
      if (closeRequested) {
        return;
      }
      closeRequested = true;
      runtime.invokeLater(this::closeNow);
      return;
    }
    closeNow();
  }

  // Runtime thread.
  private void closeNow() {
    JNIBrowser current = jni;
    if (current == null) {
      closeRequested = true; // never made: nothing to close
      runtime.forget(this);
      return;
    }
    if (current.isClosed()) {
      return;
    }
    current.close();
    tellClosed();
    closeRequested = true;
  }

  InProcessBrowser openPopup(RenderHandlerPeer peer, List<BrowserListener> popupListeners) {
    return runtime.createPopupBrowser(peer, popupListeners);
  }

  // Runtime thread: a question nobody took is left to the native side, no longer tracked.
  boolean tracked(long questionId, boolean taken) {
    if (!taken) {
      questions.forget(questionId);
    }
    return taken;
  }

  // Runtime thread: the page closed its window. The listener hears it now; the handle is given
  // back after the native side has finished its close.
  void closedByPage() {
    tellClosed();
    runtime.invokeLater(() -> {
      jni.close();
      runtime.forget(this);
    });
  }

  private void tellClosed() {
    if (closeTold) {
      return;
    }
    closeTold = true;
    questions.withdrawAll();
    evaluations.cancelAll("the browser closed");
    // A close from another thread silenced the listeners; they still hear the close itself.
    listeners.onBeforeClose(this);
  }
}
