package tarnwick.cef.standalone;

import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.BrowserListeners;
import tarnwick.cef.OpenQuestions;
import tarnwick.cef.ScriptEvaluations;
import tarnwick.cef.DirtyRectanglesPeer;
import tarnwick.cef.DragData;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.CompositionUnderline;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.MouseButton;
import tarnwick.cef.Point;
import tarnwick.cef.QueryDispatch;
import tarnwick.cef.QuestionAnswerer;
import tarnwick.cef.Range;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * One browser inside tavrel-standalone, addressed by the id the host gave it. Its commands are
 * requests that wait for the program's answer; any thread may send them. The program's questions
 * about it are answered on the host's pumping thread from {@code peer}.
 *
 * <p>Closing takes effect for the application at once: from {@link #close()} on the peer gets no
 * call. The program can close only a browser its runtime has created, and forgets the id with
 * "browserclose"; so a browser closed before it is ready stays registered here (its questions
 * answered with neutral values) until the program shows it exists, and is closed then.
 *
 * <p>Page events are opt-in in the protocol: the browser subscribes to every event while it has a
 * listener ("browser_subscribe_"), and otherwise to the events its getters and script evaluations
 * need (loads, title, address, queries). A new browser holds back the answers to the program's
 * questions about it until its subscription has been sent: the program's UI thread waits for those
 * answers before the page loads, so the first load's events cannot overtake the subscription.
 * The listeners hear {@code onAfterCreated} before any other event of the browser, whether or not
 * the program's own report of it came first.
 */
public final class StandaloneBrowser implements Browser, QuestionAnswerer {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");
  static final String CLOSED_VIEW_RECT = "0,0,1,1";
  static final String ALL_EVENTS =
      "load,title,address,cursor,jsdialog,newwindow,filedialog,download,tooltip,status,"
      + "contextmenu,query,ime,permission,auth,certificate,drag,find";
  // Without a listener: what the getters and evaluateJavaScript need.
  static final String STATE_EVENTS = "load,title,address,query";
  // The longest line the program reads (MessageChannel::kMaxLineBytes), newline excluded.
  static final int MAX_LINE_BYTES = 1 << 20;
  static final String POPUP_EVENTS = "popupwidget";

  private final StandaloneHost host;
  private final String id;
  private final RenderHandlerPeer peer;
  // The frames and geometry answers, with the buffer file.
  final BrowserFrames frames;
  private final boolean peerTakesPopups;
  // close() has run: the application sees a closed browser and its peer gets no more calls.
  private final AtomicBoolean closed = new AtomicBoolean();
  // Closed before the program had created it: "browserclose" waits until the browser exists.
  private volatile boolean closePending;
  // A readiness check of a pending close is queued or running (at most one at a time).
  private final AtomicBoolean closeCheckQueued = new AtomicBoolean();
  // "browserclose" has been sent (or there was nothing left to close) and the buffer file deleted.
  private final AtomicBoolean released = new AtomicBoolean();
  // The page events' listeners; changed on any thread, whether there are any under listenerLock.
  final BrowserListeners listeners;
  private final Object listenerLock = new Object();
  // Open once the initial subscription has been sent (or there was none to send).
  private final CountDownLatch initialSubscription;
  // The questions the listeners took and that are still open (dialogs, menus, file questions).
  final OpenQuestions questions = new OpenQuestions();
  final ScriptEvaluations evaluations = new ScriptEvaluations();
  // onBeforeClose has been delivered to the listener.
  private final AtomicBoolean closeTold = new AtomicBoolean();

  /** {@code listener} (may be null) is the listener from creation on; see the class comment. */
  StandaloneBrowser(StandaloneHost host, String id, RenderHandlerPeer peer, FrameBufferFile buffer,
      BrowserListener listener) {
    this(host, id, peer, buffer, listener, false);
  }

  /** {@code growable}: a frame larger than the file makes a new, larger file (see the host). */
  StandaloneBrowser(StandaloneHost host, String id, RenderHandlerPeer peer, FrameBufferFile buffer,
      BrowserListener listener, boolean growable) {
    this.host = host;
    this.id = id;
    this.peer = peer;
    this.peerTakesPopups = overridesPopupMethods(peer);
    this.frames = new BrowserFrames(this, peer, buffer, growable);
    this.listeners = new BrowserListeners(listener);
    this.initialSubscription = new CountDownLatch(1);
  }

  /** The id of this browser in the protocol (the suffix of its command names). */
  public String id() {
    return id;
  }

  /**
   * The buffer file the program writes this browser's frames to. Its name is removed as soon as the
   * program has opened it (where the system allows), so the path may no longer exist.
   */
  public Path frameBufferFile() {
    return frames.buffer().path();
  }

  public long frameBufferBytes() {
    return frames.buffer().size();
  }

  /** Frames that did not fit into the buffer file and were not delivered. */
  public long droppedFrames() {
    return frames.droppedFrames();
  }

  // ---- Browser ----

  @Override
  public boolean isReady() {
    return "true".equals(send("browser_ready_", ""));
  }

  /** Navigates to {@code url} (null counts as empty; line breaks are removed, as URL parsing does). */
  @Override
  public void loadURL(String url) {
    send("browser_load-url_", StandaloneHost.withoutLineBreaks(url));
  }

  @Override
  public void reload(boolean ignoreCache) {
    send("browser_reload_", ignoreCache ? "t" : "f");
  }

  @Override
  public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {
    send("browser_evt-mousemove_", x + "," + y + "," + flag(mouseLeave));
  }

  @Override
  public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {
    send("browser_evt-mouseclick_", x + "," + y + "," + flag(mouseUp) + "," + clickCount);
  }

  @Override
  public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
    send("browser_evt-mousewheel_", x + "," + y + "," + deltaX + "," + deltaY);
  }

  // The optional trailing fields: the button, then CEF's event flags as an unsigned number.
  @Override
  public void sendMouseClickEvent(
      int x, int y, MouseButton button, boolean mouseUp, int clickCount, int modifiers) {
    send("browser_evt-mouseclick_", x + "," + y + "," + flag(mouseUp) + "," + clickCount + ","
        + Objects.requireNonNull(button, "button").code() + ","
        + Integer.toUnsignedString(modifiers));
  }

  @Override
  public void sendMouseMoveEvent(int x, int y, boolean mouseLeave, int modifiers) {
    send("browser_evt-mousemove_",
        x + "," + y + "," + flag(mouseLeave) + "," + Integer.toUnsignedString(modifiers));
  }

  @Override
  public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY, int modifiers) {
    send("browser_evt-mousewheel_", x + "," + y + "," + deltaX + "," + deltaY + ","
        + Integer.toUnsignedString(modifiers));
  }

  @Override
  public void undo() {
    send("browser_edit_", "undo");
  }

  @Override
  public void redo() {
    send("browser_edit_", "redo");
  }

  @Override
  public void cut() {
    send("browser_edit_", "cut");
  }

  @Override
  public void copy() {
    send("browser_edit_", "copy");
  }

  @Override
  public void paste() {
    send("browser_edit_", "paste");
  }

  @Override
  public void delete() {
    send("browser_edit_", "delete");
  }

  @Override
  public void selectAll() {
    send("browser_edit_", "selectall");
  }

  /** "browser_evt-key_" with the event's fields; the modifiers go as an unsigned number. */
  @Override
  public void sendKeyEvent(KeyEvent event) {
    Objects.requireNonNull(event, "event");
    send("browser_evt-key_", event.type().code() + "," + Integer.toUnsignedString(event.modifiers())
        + "," + event.windowsKeyCode() + "," + event.nativeKeyCode() + ","
        + flag(event.isSystemKey()) + "," + (int) event.character() + ","
        + (int) event.unmodifiedCharacter());
  }

  @Override
  public void setFocus(boolean focus) {
    send("browser_evt-focus_", flag(focus));
  }

  @Override
  public void wasResized() {
    send("browser_evt-resized_", "");
  }

  @Override
  public void goBack() {
    send("browser_go-back_", "");
  }

  @Override
  public void goForward() {
    send("browser_go-forward_", "");
  }

  @Override
  public void stopLoad() {
    send("browser_stop-load_", "");
  }

  /**
   * "browser_execute-js_" with the script percent-encoded as UTF-8, so that line breaks and "|"
   * cross the line protocol intact; the script URL and line follow only when given.
   */
  @Override
  public void executeJavaScript(String code, String scriptUrl, int startLine) {
    String payload = PageEvents.percentEncode(code == null ? "" : code);
    if ((scriptUrl != null && !scriptUrl.isEmpty()) || startLine != 0) {
      payload += "|" + PageEvents.percentEncode(scriptUrl == null ? "" : scriptUrl) + "|"
          + startLine;
    }
    send("browser_execute-js_", payload);
  }

  /**
   * "browser_ime-set-composition_": the text percent-encoded, the replacement and selection ranges
   * as from,to (-1,-1 none), then one from,to,color,backgroundColor,thick (t/f) per underline.
   */
  @Override
  public void imeSetComposition(String text, List<CompositionUnderline> underlines,
      Range replacementRange, Range selectionRange) {
    StringBuilder payload = new StringBuilder(PageEvents.percentEncode(text == null ? "" : text))
        .append('|').append(range(replacementRange)).append('|').append(range(selectionRange));
    if (underlines != null) {
      for (CompositionUnderline u : underlines) {
        if (u != null) {
          payload.append('|').append(range(u.range())).append(',').append(u.color()).append(',')
              .append(u.backgroundColor()).append(',').append(u.thick() ? 't' : 'f');
        }
      }
    }
    send("browser_ime-set-composition_", payload.toString());
  }

  @Override
  public void imeCommitText(String text, Range replacementRange, int relativeCursorPos) {
    send("browser_ime-commit-text_", PageEvents.percentEncode(text == null ? "" : text) + "|"
        + range(replacementRange) + "|" + relativeCursorPos);
  }

  @Override
  public void imeFinishComposingText(boolean keepSelection) {
    send("browser_ime-finish-composing-text_", keepSelection ? "t" : "f");
  }

  @Override
  public void imeCancelComposition() {
    send("browser_ime-cancel-composition_", "");
  }

  private static String range(Range range) {
    Range r = range == null || !range.isValid() ? Range.INVALID : range;
    return r.from() + "," + r.to();
  }

  @Override
  public CompletableFuture<String> evaluateJavaScript(String expression) {
    return evaluations.start(expression, script -> executeJavaScript(script, "", 0));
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

  /**
   * Subscribes to every page event when the first listener comes, to the state events when the
   * last goes. When that request fails (the program refuses it or is gone) the exception is thrown
   * and the earlier listeners and subscription stay as they were.
   */
  @Override
  public void setListener(BrowserListener newListener) {
    changeListeners(newListener != null, () -> listeners.set(newListener));
  }

  @Override
  public void addListener(BrowserListener listener) {
    java.util.Objects.requireNonNull(listener, "listener");
    changeListeners(true, () -> listeners.add(listener));
  }

  @Override
  public void removeListener(BrowserListener listener) {
    synchronized (listenerLock) {
      listeners.remove(listener);
      if (listeners.isEmpty() && !closed.get()) {
        try {
          subscribe(false);
        } catch (RuntimeException e) {
          LOG.log(System.Logger.Level.DEBUG, "browser " + id + ": unsubscribing failed", e);
        }
      }
    }
  }

  private void changeListeners(boolean haveAfter, Runnable change) {
    if (closed.get()) {
      throw new IllegalStateException("browser " + id + " is closed");
    }
    synchronized (listenerLock) {
      if (listeners.isEmpty() == haveAfter) {
        // First the program, then this side: a failure leaves both as they were.
        checkUsableForSubscribe();
        subscribe(haveAfter);
      }
      change.run();
    }
  }

  /** Whether frames come as their changed rectangles (the peer takes them). */
  boolean wantsDirtyRectangles() {
    return peer instanceof DirtyRectanglesPeer && !dirtyRefused;
  }

  // The program refused "dirty" (one that predates it): whole frames, as before.
  private volatile boolean dirtyRefused;

  /**
   * The subscription to send: every event while there is a listener, and "dirty" when the peer
   * takes changed rectangles. A program that refuses "dirty" gets the events alone.
   */
  String subscription(boolean withListener) {
    String events = withListener ? ALL_EVENTS : STATE_EVENTS;
    if (peerTakesPopups) {
      events = events.isEmpty() ? POPUP_EVENTS : events + "," + POPUP_EVENTS;
    }
    return wantsDirtyRectangles() ? (events.isEmpty() ? "dirty" : events + ",dirty") : events;
  }

  /** Sends {@link #subscription}; without "dirty" again when the program refuses it. */
  void subscribe(boolean withListener) {
    String full = subscription(withListener);
    try {
      host.request("browser_subscribe_" + id, full);
    } catch (StandaloneException.ErrorResponse e) {
      if (!wantsDirtyRectangles()) {
        throw e;
      }
      dirtyRefused = true;
      LOG.log(System.Logger.Level.DEBUG, "browser " + id + ": whole frames only: " + e);
      host.request("browser_subscribe_" + id, subscription(withListener));
    }
  }

  StandaloneHost host() {
    return host;
  }

  /**
   * Pumping thread, on "browser_onAfterCreated_": the program has made this browser and so has
   * mapped its buffer file (a popup's file is mapped before its browser exists), so the file's name
   * can go, and a host that dies from here on leaves it behind no more.
   */
  void bufferFileMapped() {
    frames.buffer().removeName();
  }

  /**
   * The listeners, once onAfterCreated has reached them (it comes before any other event); null
   * once closed (pumping thread).
   */
  BrowserListeners listener() {
    if (closed.get()) {
      return null;
    }
    if (!listeners.afterCreatedTold()) {
      listeners.onAfterCreated(this);
    }
    return listeners;
  }

  /** A popup's listeners: the program subscribed the popup itself, so nothing is sent. */
  void adoptListeners(List<BrowserListener> popupListeners) {
    for (BrowserListener popupListener : popupListeners) {
      listeners.add(popupListener);
    }
  }

  /**
   * Tells the listener the browser closes, once: from {@link #close()} on the calling thread, or
   * when the page closed its window, on the pumping thread. Open questions are withdrawn.
   */
  void tellClosed() {
    if (!closeTold.compareAndSet(false, true)) {
      return;
    }
    devToolsCalls.closed();
    pdfCalls.closed();
    questions.withdrawAll();
    evaluations.cancelAll("the browser closed");
    listeners.onBeforeClose(this);
  }

  /** The page closed its window (pumping thread): the listener hears it, the id is given back. */
  void closedByPage() {
    if (!closed.compareAndSet(false, true)) {
      return;
    }
    tellClosed();
    if (!host.runInBackground(this::release)) {
      release();
    }
  }

    /** Whether the peer wants to hear of popup widgets (it overrides one of their methods). */
  boolean peerTakesPopups() {
    return peerTakesPopups;
  }

  private static boolean overridesPopupMethods(RenderHandlerPeer peer) {
    try {
      Class<?> cls = peer.getClass();
      return cls.getMethod("onPopupShow", boolean.class).getDeclaringClass()
              != RenderHandlerPeer.class
          || cls.getMethod("onPopupSize", Rectangle.class).getDeclaringClass()
              != RenderHandlerPeer.class;
    } catch (NoSuchMethodException | SecurityException e) {
      return false;
    }
  }

  /** The host: the initial subscription has been sent, or failed; answers may go out now. */
  void initialSubscriptionDone() {
    initialSubscription.countDown();
  }

  /**
   * "browserclose", then the buffer file is deleted. The peer gets no calls from here on. Never
   * throws: when the program is gone there is nothing left to close there.
   *
   * <p>A browser the program has not created yet cannot be closed there: it is asked once whether
   * the browser is ready, and if not, "browserclose" is sent in the background as soon as the
   * program shows that the browser exists (its first question about it, or the host's next pump).
   * The buffer file stays until then.
   */
  @Override
  public void close() {
    if (!closed.compareAndSet(false, true)) {
      return;
    }
    // The listeners hear it on the pumping thread: now when that is this thread, else next.
    if (host.onPumpingThread()) {
      tellClosed();
    } else {
      host.invokeLater(this::tellClosed);
    }
    if (host.isClosing()) {
      release(); // the program's runtime shuts down next and closes what it has created
      return;
    }
    boolean ready;
    try {
      ready = "true".equals(host.request("browser_ready_" + id, ""));
    } catch (StandaloneException e) {
      LOG.log(System.Logger.Level.DEBUG, "browser_ready_" + id + " failed while closing", e);
      ready = true; // the program is gone or broken: waiting would wait for nothing
    }
    if (ready) {
      release();
      return;
    }
    closePending = true;
    LOG.log(System.Logger.Level.DEBUG,
        "browser " + id + " closed before it was created; closing it once it exists");
    // A question about the browser may have come while the answer above was on its way, before
    // the close was marked pending: check again, once, in the background.
    checkPendingClose();
  }

  /** The host closes: closes this browser whatever its state, without waiting for it. */
  void closeForShutdown() {
    closed.set(true);
    tellClosed(); // once: perhaps still queued for the pumping thread by a close()
    release();
  }

  @Override
  public boolean isClosed() {
    return closed.get();
  }

  /** Whether the close waits for the program to create the browser. */
  boolean isClosePending() {
    return closePending && !released.get();
  }

  /**
   * Queues a readiness check of a pending close on the host's closer thread, unless one is queued
   * already. Never blocks: it runs on the pumping thread too.
   */
  void checkPendingClose() {
    if (!isClosePending() || !closeCheckQueued.compareAndSet(false, true)) {
      return;
    }
    if (!host.runInBackground(this::finishPendingClose)) {
      closeCheckQueued.set(false); // the host is closing: its close releases this browser
    }
  }

  // The closer thread: "browserclose" once the program reports the browser ready.
  private void finishPendingClose() {
    closeCheckQueued.set(false);
    if (!isClosePending()) {
      return;
    }
    try {
      if (!"true".equals(host.request("browser_ready_" + id, ""))) {
        return; // not yet: the next question about it or the next pump checks again
      }
    } catch (StandaloneException.ProgramEnded e) {
      // Nothing left to close there.
    } catch (StandaloneException e) {
      LOG.log(System.Logger.Level.DEBUG, "browser_ready_" + id + " failed while closing", e);
      return;
    }
    release();
  }

  /** Whether "browserclose" has been sent (or nothing was left to close). */
  boolean isReleased() {
    return released.get();
  }

  // Sends "browserclose" once, drops the registration and deletes the buffer file.
  private void release() {
    if (!released.compareAndSet(false, true)) {
      return;
    }
    try {
      host.request("browserclose", id);
    } catch (StandaloneException e) {
      LOG.log(System.Logger.Level.DEBUG, "browserclose " + id + " failed", e);
    } finally {
      // While the host closes, the program may still ask about the browser until it has shut
      // down; the host forgets its browsers after that.
      if (!host.isClosing()) {
        host.browsers.remove(id, this);
      }
      frames.released();
    }
  }

  /**
   * "browser_answer_" with the answer's fields (texts percent-encoded); any thread. After close
   * the answer is ignored: the program withdrew the browser's questions.
   */
  @Override
  public boolean answerQuestion(long questionId, boolean accept, int number, String text,
      List<String> paths, boolean keepOpen) {
    if (closed.get()) {
      return true;
    }
    String encoded = PageEvents.percentEncode(text == null ? "" : text);
    // ":" id "|" command "|" payload must fit the program's line: a text too long fails the
    // question instead of the whole answer being refused.
    long lineBytes = 64 + id.length() + encoded.length()
        + (paths == null ? 0 : paths.stream().mapToLong(p -> 3L * p.length() + 1).sum());
    if (lineBytes > MAX_LINE_BYTES) {
      String reason = "answer too long for the protocol: " + encoded.length()
          + " bytes percent-encoded, a line holds at most " + MAX_LINE_BYTES + " bytes";
      LOG.log(System.Logger.Level.WARNING, "browser " + id + ", question " + questionId + ": "
          + reason);
      accept = false;
      keepOpen = false;
      number = -2;
      encoded = PageEvents.percentEncode(reason);
      paths = null;
    }
    StringBuilder payload = new StringBuilder();
    payload.append(questionId).append('|').append(keepOpen ? "k" : accept ? "t" : "f").append('|')
        .append(number).append('|').append(encoded);
    if (paths != null) {
      for (String path : paths) {
        payload.append('|').append(PageEvents.percentEncode(path));
      }
    }
    try {
      send("browser_answer_", payload.toString());
      return true;
    } catch (StandaloneException.ErrorResponse e) {
      return false;
    } catch (IllegalStateException e) {
      return true;  // closed meanwhile
    }
  }

  // ---- DevTools ----

  private final DevToolsCalls devToolsCalls = new DevToolsCalls();
  private final tarnwick.cef.DevToolsListeners devToolsListeners =
      new tarnwick.cef.DevToolsListeners(on -> send("browser_devtools-events_", flag(on)));

  /**
   * "browser_devtools-method_" with {@code method|params} (see {@link DevToolsCalls#escape});
   * answered with the message id, the result comes in pieces as "browser_onDevToolsResult_".
   */
  @Override
  public java.util.concurrent.CompletableFuture<String> executeDevToolsMethod(
      String method, String paramsJson) {
    tarnwick.cef.BrowserControls.checkDevToolsMethod(method);
    String params = paramsJson == null ? "" : DevToolsCalls.escape(paramsJson);
    if (params.length() + method.length() + 64 > MAX_LINE_BYTES) {
      throw new IllegalArgumentException("DevTools params of " + params.length()
          + " characters do not fit the program's line of " + MAX_LINE_BYTES + " bytes");
    }
    java.util.concurrent.CompletableFuture<String> future =
        new java.util.concurrent.CompletableFuture<>();
    String id;
    try {
      id = send("browser_devtools-method_", method + "|" + params);
    } catch (StandaloneException.ErrorResponse e) {
      throw new IllegalArgumentException(e.remoteMessage(), e);
    }
    devToolsCalls.register(Integer.parseInt(id.trim()), method, future);
    return future;
  }

  final PdfCalls pdfCalls = new PdfCalls();

  /** "browser_print-pdf_" (see {@link PdfCalls}); the outcome comes as "browser_onPdfPrinted_". */
  @Override
  public java.util.concurrent.CompletableFuture<Boolean> printToPDF(
      java.nio.file.Path path, tarnwick.cef.PdfPrintSettings settings) {
    return pdfCalls.print(path, settings, payload -> send("browser_print-pdf_", payload));
  }

  @Override
  public tarnwick.cef.Registration addDevToolsEventListener(
      tarnwick.cef.DevToolsEventListener listener) {
    if (closed.get()) {
      throw new IllegalStateException("browser " + id + " is closed");
    }
    return devToolsListeners.add(listener);
  }

  private volatile double zoomLevel;

  /** "browser_find_" with {@code forward|matchCase|findNext|text} (text percent-encoded). */
  @Override
  public void find(String text, boolean forward, boolean matchCase, boolean findNext) {
    send("browser_find_", flag(forward) + "|" + flag(matchCase) + "|" + flag(findNext) + "|"
        + PageEvents.percentEncode(text == null ? "" : text));
  }

  @Override
  public void stopFinding(boolean clearSelection) {
    send("browser_stop-finding_", flag(clearSelection));
  }

  /** "browser_zoom_" with the level; the program refuses what the core refuses. */
  @Override
  public void setZoomLevel(double level) {
    tarnwick.cef.BrowserControls.checkZoomLevel(level);
    try {
      send("browser_zoom_", Double.toString(level));
    } catch (StandaloneException.ErrorResponse e) {
      throw new IllegalArgumentException(e.remoteMessage(), e);
    }
    zoomLevel = level;
  }

  @Override
  public double getZoomLevel() {
    return zoomLevel;
  }

  // Idle cost and sound: "browser_hidden_", "browser_frame-rate_" and "browser_mute_".
  private volatile boolean audioMuted;

  @Override
  public void wasHidden(boolean hidden) {
    send("browser_hidden_", flag(hidden));
  }

  @Override
  public void setWindowlessFrameRate(int framesPerSecond) {
    tarnwick.cef.BrowserControls.checkFrameRate(framesPerSecond);
    send("browser_frame-rate_", Integer.toString(framesPerSecond));
  }

  @Override
  public void setAudioMuted(boolean muted) {
    send("browser_mute_", flag(muted));
    audioMuted = muted;
  }

  @Override
  public boolean isAudioMuted() {
    return audioMuted;
  }

  /** Callback thread: a piece of a DevTools result or event. */
  String answerDevTools(String prefix, String payload) {
    if ("browser_onDevToolsResult_".equals(prefix)) {
      devToolsCalls.resultPiece(payload);
    } else if (!closed.get()) {
      devToolsCalls.eventPiece(payload,
          (method, params) -> devToolsListeners.deliver(this, method, params));
    }
    return "";
  }

  private void checkUsableForSubscribe() {
    if (closed.get()) {
      throw new IllegalStateException("browser " + id + " is closed");
    }
    host.checkUsable();
  }

  /** "browser_drag-target-enter_" (DragEvents#enterPayload); empty data is refused here. */
  @Override
  public void dragTargetDragEnter(DragData data, int x, int y, int modifiers, int allowedOps) {
    Objects.requireNonNull(data, "data");
    if (data.isEmpty()) {
      throw new IllegalArgumentException("a drag needs a link, text, HTML or a file");
    }
    send("browser_drag-target-enter_", DragEvents.enterPayload(data, x, y, modifiers, allowedOps));
  }

  @Override
  public void dragTargetDragOver(int x, int y, int modifiers, int allowedOps) {
    send("browser_drag-target-over_",
        DragEvents.position(x, y, modifiers) + "," + Integer.toUnsignedString(allowedOps));
  }

  @Override
  public void dragTargetDragLeave() {
    send("browser_drag-target-leave_", "");
  }

  @Override
  public void dragTargetDrop(int x, int y, int modifiers) {
    send("browser_drag-target-drop_", DragEvents.position(x, y, modifiers));
  }

  @Override
  public void dragSourceEndedAt(int x, int y, int operation) {
    send("browser_drag-source-ended-at_", x + "," + y + "," + Integer.toUnsignedString(operation));
  }

  @Override
  public void dragSourceSystemDragEnded() {
    send("browser_drag-source-system-drag-ended_", "");
  }

  private String send(String prefix, String payload) {
    if (closed.get()) {
      throw new IllegalStateException("browser " + id + " is closed");
    }
    host.checkUsable();
    return host.request(prefix + id, payload);
  }

  private static String flag(boolean value) {
    return value ? "t" : "f";
  }


  // ---- Answers to the program, on the host's pumping thread ----

  /**
   * Pumping thread, before any answer about this browser: waits (at most the request timeout)
   * until a listener given at creation has been subscribed.
   */
  void awaitInitialSubscription(long timeoutMillis) {
    try {
      if (!initialSubscription.await(timeoutMillis, TimeUnit.MILLISECONDS)) {
        LOG.log(System.Logger.Level.WARNING,
            "browser " + id + ": its subscription was not sent in time; answering anyway");
      }
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }


  /** A page event: parsed, then handed to the listener (if any, and while open). */
  String answerEvent(String prefix, String payload) {
    BrowserListeners current = listener();
    if (current == null) {
      checkPendingClose();
      return "";
    }
    if (prefix.equals("browser_onLoadStart_")) {
      evaluations.cancelAll("the page navigated away");
    }
    // Without listeners the composition takes nothing: a file question is cancelled.
    PageEvents.deliver(this, current, prefix, payload);
    return "";
  }

  /**
   * A context menu ("browser_onContextMenu_"): handed to the listener with a callback that answers
   * with "browser_answer_". Nobody to show it (closed, no listener, the listener declines or
   * fails) cancels it.
   */
  String answerContextMenu(String payload) {
    ContextMenuRequest request = ContextMenuRequest.parse(payload);
    ContextMenuCallback callback =
        new ContextMenuCallback(this, request.questionId(), questions.track(request.questionId()));
    BrowserListeners current = listener();
    boolean taken = false;
    if (current != null) {
      taken = current.onContextMenu(this, request.params(), request.items(), callback);
    } else {
      checkPendingClose();
    }
    if (!taken) {
      questions.forget(request.questionId());
      callback.cancel();
    }
    return "";
  }

  // ---- Queries, on the host's pumping thread ----

  private final QueryDispatch queries = new QueryDispatch(this, evaluations);

  /**
   * "browser_onQuery_": {@code questionId|persistent|request} (t/f, percent-encoded UTF-8). A query
   * no listener takes is failed here as CEF's router fails it.
   */
  String answerQuery(String payload) {
    String[] fields = payload.split("\\|", 3);
    if (fields.length != 3) {
      throw new IllegalArgumentException("query must be questionId|persistent|request");
    }
    long questionId = Long.parseLong(fields[0].trim());
    boolean persistent = "t".equals(fields[1]);
    String request = PageEvents.percentDecode(fields[2]);
    BrowserListeners current = listener();
    if (current == null || !queries.ask(this, current, questionId, request, persistent)) {
      // Requests may go out from the pumping thread: the channel's reader completes them.
      answerQuestion(questionId, false, QueryDispatch.UNHANDLED_ERROR_CODE,
          QueryDispatch.UNHANDLED_ERROR_MESSAGE, null, false);
    }
    return "";
  }

  /** "browser_onQuestionWithdrawn_": {@code questionId}. */
  String answerQuestionWithdrawn(String payload) {
    long questionId = Long.parseLong(payload.trim());
    if (!questions.withdraw(questionId)) {
      queries.withdrawn(this, closed.get() ? null : listeners, questionId);
    }
    return "";
  }
}
