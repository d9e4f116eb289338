package tarnwick.cef.standalone;

import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.ReentrantLock;
import java.util.function.Predicate;

/**
 * Answers the program's requests about its browsers (geometry, painted frames, page events) from
 * each browser's peer and listener, on the thread that pumps the host, so peer and listener calls
 * come on the same thread in both modes and a peer that takes its time never stops the reader.
 *
 * <p>Thread safety: safe. {@link #onRequest} runs on the reader thread and only queues; the answers
 * run in {@link #deliver}, on the pumping thread (inside its pump, or while it waits for an answer
 * of the program), one request at a time under {@code delivering}, in the order they came. The
 * callbacks may nest: a listener's call that waits for the program delivers further requests
 * meanwhile. Once the host has closed its browsers, queued and later requests are answered at
 * once (on the closing thread, then on the reader thread) with the answers for closed browsers,
 * so the program's UI thread never waits for an answer that will not come. Requests that find
 * {@link #MAX_QUEUED_REQUESTS} requests waiting already (a page flooding the host, or a host that
 * does not pump) are refused with an error answer, logged, and a question one carried (a dialog,
 * menu, file chooser, download or query) is answered as refused on a thread of its own, so the
 * page is not left waiting.
 */
final class ProgramRequests implements ProgramChannel.RequestSink {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private final Map<String, StandaloneBrowser> browsers;
  private final Predicate<String> wasIssued;
  private final long requestTimeoutMillis;
  /** Requests that may wait for the pumping thread; past them a request is refused. */
  static final int MAX_QUEUED_REQUESTS = 1024;
  // Refused questions waiting for their answer; past them one is logged as unanswered.
  private static final int MAX_QUEUED_REFUSALS = 4096;

  private final LinkedBlockingQueue<Runnable> callbacks =
      new LinkedBlockingQueue<>(MAX_QUEUED_REQUESTS);
  // Answers the questions of refused requests (each answer is a request the program answers).
  private final ExecutorService refusals;
  private final java.util.concurrent.atomic.AtomicLong refused =
      new java.util.concurrent.atomic.AtomicLong();
  // Held while a request is answered: one at a time (reentrant: answers may nest).
  private final ReentrantLock delivering = new ReentrantLock();
  // The thread that pumps the host (the last to call pump(), or the host's own pumping thread).
  private volatile Thread pumpingThread;
  // While above zero, the pumping thread's waits deliver nothing (it makes a browser whose first
  // answers wait for its subscription). Pumping thread only.
  private int held;
  private volatile boolean stopped;
  // Set right after construction: the channel needs this object to exist first.
  private volatile ProgramChannel channel;

  /**
   * {@code browsers} is the host's live map of its browsers by id; {@code wasIssued} tells whether
   * the host has given out a browser id (one that is gone gets neutral answers, not errors).
   */
  ProgramRequests(long pid, Map<String, StandaloneBrowser> browsers, Predicate<String> wasIssued,
      long requestTimeoutMillis) {
    this.browsers = browsers;
    this.wasIssued = wasIssued;
    this.requestTimeoutMillis = requestTimeoutMillis;
    this.refusals = new ThreadPoolExecutor(0, 1, 1, TimeUnit.SECONDS,
        new LinkedBlockingQueue<>(MAX_QUEUED_REFUSALS), r -> {
          Thread t = new Thread(r, "tavrel-standalone-refusals-" + pid);
          t.setDaemon(true);
          return t;
        });
  }

  void attach(ProgramChannel channel) {
    this.channel = channel;
  }

  // Resource requests go to their own threads, not the pumping thread (set once, at attach).
  private volatile ProgramResources resources;

  void attachResources(ProgramResources resources) {
    this.resources = resources;
  }

  // The runtime's cookie calls, answered on the pumping thread (set once, at attach).
  private volatile CookieCalls cookies;

  void attachCookies(CookieCalls cookies) {
    this.cookies = cookies;
  }

  /** The reader thread: queues the request for the pumping thread. */
  @Override
  public void onRequest(String id, String command, String payload) {
    ProgramResources currentResources = resources;
    if (currentResources != null && ProgramResources.isResourceRequest(command)) {
      currentResources.onRequest(id, command, payload);
      return;
    }
    if (stopped) {
      // Closing, every browser closed: answered here for closed browsers (no peer or listener
      // is called), so the program's UI thread does not wait for nothing.
      answerProgramRequest(id, command, payload);
      return;
    }
    if (!callbacks.offer(() -> answerProgramRequest(id, command, payload))) {
      refuse(id, command, payload);
      return;
    }
    if (stopped) {
      runQueued(); // raced with shutdown: answered here (for closed browsers) all the same
    }
  }

  /** The reader thread: {@link #MAX_QUEUED_REQUESTS} wait already; this one is refused. */
  private void refuse(String id, String command, String payload) {
    String reason = "refused: " + MAX_QUEUED_REQUESTS + " requests wait for the host's pumping thread";
    channel.answer(id, true, reason);
    long count = refused.incrementAndGet();
    // Logged the first time and then at every doubling: a flood fills no log.
    if ((count & (count - 1)) == 0) {
      LOG.log(System.Logger.Level.WARNING, "\"" + command + "\" " + reason + " ("
          + count + " refused so far)");
    }
    int idStart = command.lastIndexOf('_') + 1;
    StandaloneBrowser browser = idStart == 0 ? null : browsers.get(command.substring(idStart));
    Runnable answer = browser == null ? null
        : refusedQuestion(browser, command.substring(0, idStart), payload, reason);
    if (answer == null) {
      return;
    }
    try {
      refusals.execute(answer);
    } catch (RejectedExecutionException e) {
      LOG.log(System.Logger.Level.ERROR, "\"" + command + "\" refused and its question left "
          + "unanswered: " + MAX_QUEUED_REFUSALS + " refusals wait already");
    }
  }

  /**
   * The answer to the question a refused request carried, as if the application had declined it:
   * an alert acknowledged, every other dialog, menu, chooser and download cancelled, a permission
   * denied, a login cancelled, a certificate refused, a drag the page started ended, a query failed
   * with {@code reason}; null for requests that carry none (their error answer is all).
   */
  private static Runnable refusedQuestion(StandaloneBrowser browser, String prefix,
      String payload, String reason) {
    if (prefix.equals("browser_onStartDragging_")) {
      return () -> {
        if (!browser.isClosed()) {
          browser.dragSourceSystemDragEnded();
        }
      };
    }
    String[] fields = payload.split("\\|", 3);
    long questionId;
    try {
      questionId = Long.parseLong(fields[0].trim());
    } catch (NumberFormatException e) {
      return null;
    }
    switch (prefix) {
      case "browser_onJSDialog_":
        boolean alert = fields.length > 1 && tarnwick.cef.JSDialogType.fromCefValue(
            parseOr(fields[1], 0)) == tarnwick.cef.JSDialogType.ALERT;
        return () -> browser.answerQuestion(questionId, alert, 0, "", null, false);
      case "browser_onBeforeUnloadDialog_":
      case "browser_onContextMenu_":
      case "browser_onFileDialog_":
      case "browser_onBeforeDownload_":
        return () -> browser.answerQuestion(questionId, false, 0, "", null, false);
      case "browser_onPermissionRequest_":
        // CEF's cef_permission_request_result_t DENY.
        return () -> browser.answerQuestion(questionId, false, 1, "", java.util.List.of(), false);
      case "browser_onAuthRequest_":
      case "browser_onCertificateError_":
        return () -> browser.answerQuestion(questionId, false, 0, "", java.util.List.of(), false);
      case "browser_onQuery_":
        return () -> browser.answerQuestion(questionId, false,
            tarnwick.cef.QueryDispatch.UNHANDLED_ERROR_CODE, reason, null, false);
      default:
        return null;
    }
  }

  private static int parseOr(String text, int otherwise) {
    try {
      return Integer.parseInt(text.trim());
    } catch (NumberFormatException e) {
      return otherwise;
    }
  }

  /** The calling thread pumps the host from now on: it answers the program's requests. */
  void pumpingOn(Thread thread) {
    pumpingThread = thread;
  }

  boolean hasPumpingThread() {
    return pumpingThread != null;
  }

  @Override
  public boolean isPumpingThread() {
    return Thread.currentThread() == pumpingThread;
  }

  /**
   * Pumping thread: answers the queued requests, waiting up to {@code waitNanos} for a first one
   * when there is none. Returns whether it answered any. Does nothing while held.
   */
  @Override
  public boolean deliver(long waitNanos) {
    if (held > 0) {
      return false;
    }
    Runnable next;
    try {
      next = waitNanos > 0 ? callbacks.poll(waitNanos, TimeUnit.NANOSECONDS) : callbacks.poll();
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return false;
    }
    if (next == null) {
      return false;
    }
    delivering.lock();
    try {
      while (next != null) {
        next.run();
        next = callbacks.poll();
      }
    } finally {
      delivering.unlock();
    }
    return true;
  }

  /** Pumping thread: runs {@code work} without answering requests while it waits (see held). */
  void holding(Runnable work) {
    if (!isPumpingThread()) {
      work.run();
      return;
    }
    held++;
    try {
      work.run();
    } finally {
      held--;
    }
  }

  /**
   * Stops queueing: later requests are answered on the reader thread at once, and the queued ones
   * now on the calling thread (the host closed its browsers first, so they get the answers for
   * closed browsers and no peer or listener is called).
   */
  void shutdown() {
    stopped = true;
    refusals.shutdown();
    runQueued();
  }

  private void runQueued() {
    delivering.lock();
    try {
      Runnable next;
      while ((next = callbacks.poll()) != null) {
        next.run();
      }
    } finally {
      delivering.unlock();
    }
  }

  // ---- The pumping thread ----

  private void answerProgramRequest(String id, String command, String payload) {
    String body;
    boolean failed = false;
    Throwable fatal = null;
    try {
      body = answer(command, payload);
    } catch (Throwable t) {
      failed = true;
      body = t.getMessage() != null ? t.getMessage() : t.toString();
      LOG.log(System.Logger.Level.WARNING, "answering \"" + command + "\" failed", t);
      if (t instanceof VirtualMachineError) {
        fatal = t;
      }
    }
    channel.answer(id, failed, body);
    if (fatal instanceof VirtualMachineError) {
      throw (VirtualMachineError) fatal;
    }
  }

  private String answer(String command, String payload) {
    if ("cookies-answer".equals(command)) {
      CookieCalls current = cookies;
      if (current != null) {
        current.answer(payload);
      }
      return "";
    }
    int idStart = command.lastIndexOf('_') + 1;
    String prefix = command.substring(0, idStart);
    String browserId = command.substring(idStart);
    StandaloneBrowser browser = idStart == 0 ? null : browsers.get(browserId);
    if (browser == null) {
      // A browser closed here already: questions the program sent before its close took effect
      // there, or from a browser its runtime created only after that, get neutral answers.
      String closedAnswer = idStart > 0 && wasIssued.test(browserId)
          ? closedAnswer(prefix)
          : null;
      if (closedAnswer == null) {
        throw new IllegalArgumentException("the host knows no request \"" + command + "\"");
      }
      return closedAnswer;
    }
    browser.awaitInitialSubscription(requestTimeoutMillis);
    if (PageEvents.isEvent(prefix)) {
      return browser.answerEvent(prefix, payload);
    }
    String dialogAnswer = DialogRequests.answer(browser, prefix, payload);
    if (dialogAnswer != null) {
      return dialogAnswer;
    }
    switch (prefix) {
      case "browser_onPopupShow_":
      case "browser_onPopupSize_":
        return browser.frames.answerPopup(prefix, payload);
      case "browser_getViewRect_":
        return browser.frames.answerViewRect();
      case "browser_getRootScreenRect_":
        return browser.frames.answerRootScreenRect();
      case "browser_getScreenPoint_":
        return browser.frames.answerScreenPoint(payload);
      case "browser_getScreenInfo_":
        return browser.frames.answerScreenInfo();
      case "browser_onPaint_":
        return browser.frames.answerPaint(payload);
      case "browser_onContextMenu_":
        return browser.answerContextMenu(payload);
      case "browser_onQuery_":
        return browser.answerQuery(payload);
      case "browser_onQuestionWithdrawn_":
        return browser.answerQuestionWithdrawn(payload);
      case "browser_onDevToolsResult_":
      case "browser_onDevToolsEvent_":
        return browser.answerDevTools(prefix, payload);
      case "browser_onPdfPrinted_":
        browser.pdfCalls.printed(payload);
        return "";
      default:
        throw new IllegalArgumentException("the host knows no request \"" + command + "\"");
    }
  }

  /**
   * The answer to the program's question {@code prefix} (a command name without the id) about a
   * closed browser: a 1 x 1 view, no optional answers, frames taken and dropped; null for a
   * question the host does not know.
   */
  static String closedAnswer(String prefix) {
    switch (prefix) {
      case "browser_getViewRect_":
        return StandaloneBrowser.CLOSED_VIEW_RECT;
      case "browser_getRootScreenRect_":
      case "browser_getScreenPoint_":
      case "browser_getScreenInfo_":
        return "null";
      case "browser_onPaint_":
      case "browser_onLoadStart_":
      case "browser_onLoadEnd_":
      case "browser_onLoadError_":
      case "browser_onLoadingState_":
      case "browser_onTitleChange_":
      case "browser_onAddressChange_":
      case "browser_onCursorChange_":
      case "browser_onFileDialog_":
      case "browser_onBeforeDownload_":
      case "browser_onDownloadUpdated_":
      case "browser_onTooltip_":
      case "browser_onStatusMessage_":
      case "browser_onContextMenu_":
      case "browser_onQuery_":
      case "browser_onQuestionWithdrawn_":
      case "browser_onPopupShow_":
      case "browser_onPopupSize_":
      case "browser_onImeCompositionRangeChanged_":
      case "browser_onPermissionRequest_":
      case "browser_onAuthRequest_":
      case "browser_onCertificateError_":
      case "browser_onDevToolsResult_":
      case "browser_onDevToolsEvent_":
      case "browser_onFindResult_":
      case "browser_onPdfPrinted_":
        return "";
      default:
        return DialogRequests.closedAnswer(prefix);
    }
  }
}
