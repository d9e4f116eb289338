package tarnwick.cef.standalone;

import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.function.Predicate;

/**
 * Answers the program's requests about its browsers (geometry, painted frames, page events) from
 * each browser's peer and listener, on one callback thread, so a peer that takes its time never stops the reader thread.
 *
 * <p>Thread safety: safe. {@link #onRequest} runs on the reader thread and only queues; everything
 * else of an answer runs on the callback thread, one request at a time, in the order they came.
 * Requests that come while the host closes are answered with an error at once, so the program's UI
 * thread never waits for an answer that will not come. So are those that find {@link
 * #MAX_QUEUED_REQUESTS} requests waiting already (a page flooding the host): each is refused with
 * an error answer, logged, and a question it carried (a dialog, menu, file chooser, download or
 * query) is answered as refused on a thread of its own, so the page is not left waiting.
 */
final class ProgramRequests implements ProgramChannel.RequestSink {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private final Map<String, StandaloneBrowser> browsers;
  private final Predicate<String> wasIssued;
  private final long requestTimeoutMillis;
  /** Requests that may wait for the callback thread; past them a request is refused. */
  static final int MAX_QUEUED_REQUESTS = 1024;
  // Refused questions waiting for their answer; past them one is logged as unanswered.
  private static final int MAX_QUEUED_REFUSALS = 4096;

  private final ExecutorService callbacks;
  // Answers the questions of refused requests (each answer is a request the program answers).
  private final ExecutorService refusals;
  private final java.util.concurrent.atomic.AtomicLong refused =
      new java.util.concurrent.atomic.AtomicLong();
  private volatile Thread callbackThread;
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
    this.callbacks =
        new ThreadPoolExecutor(1, 1, 0, TimeUnit.SECONDS,
            new LinkedBlockingQueue<>(MAX_QUEUED_REQUESTS), r -> {
              Thread t = new Thread(r, "tavrel-standalone-callbacks-" + pid);
              t.setDaemon(true);
              callbackThread = t;
              return t;
            });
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

  // Resource requests go to their own threads, not the callback thread (set once, at attach).
  private volatile ProgramResources resources;

  void attachResources(ProgramResources resources) {
    this.resources = resources;
  }

  /** The reader thread: queues the request for the callback thread. */
  @Override
  public void onRequest(String id, String command, String payload) {
    ProgramResources currentResources = resources;
    if (currentResources != null && ProgramResources.isResourceRequest(command)) {
      currentResources.onRequest(id, command, payload);
      return;
    }
    try {
      callbacks.execute(() -> answerProgramRequest(id, command, payload));
    } catch (RejectedExecutionException e) {
      if (callbacks.isShutdown()) {
        // Closing: still answer, so the program's UI thread does not wait for nothing.
        channel.answer(id, true, "the host is closing");
      } else {
        refuse(id, command, payload);
      }
    }
  }

  /** The reader thread: {@link #MAX_QUEUED_REQUESTS} wait already; this one is refused. */
  private void refuse(String id, String command, String payload) {
    String reason = "refused: " + MAX_QUEUED_REQUESTS + " requests wait for the host's callbacks";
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
   * an alert acknowledged, every other dialog, menu, chooser and download cancelled, a query
   * failed with {@code reason}; null for requests that carry none (their error answer is all).
   */
  private static Runnable refusedQuestion(StandaloneBrowser browser, String prefix,
      String payload, String reason) {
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

  boolean isCallbackThread() {
    return Thread.currentThread() == callbackThread;
  }

  /** Stops taking requests; with {@code await}, waits up to two seconds for the queued ones. */
  void shutdown(boolean await) {
    callbacks.shutdown();
    refusals.shutdown();
    if (await) {
      try {
        callbacks.awaitTermination(2, TimeUnit.SECONDS);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
  }

  // ---- The callback thread ----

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
    int idStart = command.lastIndexOf('_') + 1;
    String prefix = command.substring(0, idStart);
    String browserId = command.substring(idStart);
    StandaloneBrowser browser = idStart == 0 ? null : browsers.get(browserId);
    if (browser == null) {
      // A browser closed here already: questions the program sent before its close took effect
      // there, or from a browser its runtime created only after that, get neutral answers.
      String closedAnswer = idStart > 0 && wasIssued.test(browserId)
          ? StandaloneBrowser.closedAnswer(prefix)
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
        return browser.answerPopup(prefix, payload);
      case "browser_getViewRect_":
        return browser.answerViewRect();
      case "browser_getRootScreenRect_":
        return browser.answerRootScreenRect();
      case "browser_getScreenPoint_":
        return browser.answerScreenPoint(payload);
      case "browser_getScreenInfo_":
        return browser.answerScreenInfo();
      case "browser_onPaint_":
        return browser.answerPaint(payload);
      case "browser_onContextMenu_":
        return browser.answerContextMenu(payload);
      case "browser_onQuery_":
        return browser.answerQuery(payload);
      case "browser_onQuestionWithdrawn_":
        return browser.answerQuestionWithdrawn(payload);
      default:
        throw new IllegalArgumentException("the host knows no request \"" + command + "\"");
    }
  }
}
