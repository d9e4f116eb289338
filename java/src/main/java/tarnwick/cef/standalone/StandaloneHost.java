package tarnwick.cef.standalone;

import static java.nio.charset.StandardCharsets.UTF_8;

import java.io.BufferedOutputStream;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.RenderHandlerPeer;

/**
 * The host of tavrel-standalone: starts the program as a child process, speaks its line protocol over
 * the child's standard input and output, creates the frame buffer files and answers the program's
 * questions from each browser's {@link RenderHandlerPeer}.
 *
 * <p>Wire format, one line per message, fields joined by "|": requests ":" id "|" command "|"
 * payload, success responses ">" id "|" body, error responses ">!" id "|" message. Both sides send
 * requests; each side picks the ids of its own requests and matches responses against them only.
 *
 * <p>Threads. Any thread may send requests; each request waits for its answer (bounded by the request
 * timeout). A reader thread reads the program's output and completes the waiting requests. The
 * program's own requests (geometry and painted frames) are answered on one callback thread, so a peer
 * that takes its time never stops the reader: peer calls therefore come on the callback thread, one at
 * a time. The buffer handed to {@code onPaint} is a read-only view of the browser's buffer file and is
 * valid only until {@code onPaint} returns (the program writes the next frame into the same bytes);
 * copy what you keep.
 *
 * <p>Failures are {@link StandaloneException}s: the program did not start or has died (with the tail
 * of its standard error), an error response, a timeout. {@link #close()} ends everything: browsers
 * closed, message loop quit, "exit" sent and standard input closed, the process awaited (and killed
 * when it lingers), buffer files deleted.
 */
public final class StandaloneHost implements CefRuntime {
  /** How the program's CEF message loop is driven. */
  public enum LoopMode {
    /** "cefstartmsgloop" at start: the program runs its loop until close; pump() only runs tasks. */
    RUN,
    /** Each pump() sends "cefdomsgloopwork": the program does CEF's work only when pumped. */
    PUMP
  }

  /** Default size of a browser's frame buffer file: a 4096 x 4096 frame (the program reserves it). */
  public static final long DEFAULT_FRAME_BUFFER_BYTES = 4096L * 4096L * 4L;

  /** The settings of a host; {@link #start()} starts one. */
  public static final class Options {
    private Path program;
    private Path extractionDir;
    private LoopMode loopMode = LoopMode.RUN;
    private Duration requestTimeout = Duration.ofSeconds(30);
    private long frameBufferBytes = DEFAULT_FRAME_BUFFER_BYTES;
    private Path bufferDir;
    private boolean echoStderr;

    /** Program {@code distDir/tavrel-standalone}, extraction directory {@code distDir}. */
    public Options(Path distDir) {
      this.program = distDir.resolve(programFileName());
      this.extractionDir = distDir;
    }

    public Options program(Path program) {
      this.program = Objects.requireNonNull(program);
      return this;
    }

    /** The CEF extraction directory the program gets as its argument (debug.log goes there). */
    public Options extractionDir(Path extractionDir) {
      this.extractionDir = Objects.requireNonNull(extractionDir);
      return this;
    }

    public Options loopMode(LoopMode loopMode) {
      this.loopMode = Objects.requireNonNull(loopMode);
      return this;
    }

    /** How long a request waits for its answer before it fails. */
    public Options requestTimeout(Duration requestTimeout) {
      if (requestTimeout.isNegative() || requestTimeout.isZero()) {
        throw new IllegalArgumentException("request timeout must be positive: " + requestTimeout);
      }
      this.requestTimeout = requestTimeout;
      return this;
    }

    /**
     * Size of each browser's buffer file: at least width x height x 4 of the largest frame (view size
     * times the device scale). Larger frames are dropped with a warning.
     */
    public Options frameBufferBytes(long bytes) {
      this.frameBufferBytes = checkBufferSize(bytes);
      return this;
    }

    /** Where the buffer files go; default a fresh temporary directory, removed on close. */
    public Options bufferDir(Path bufferDir) {
      this.bufferDir = Objects.requireNonNull(bufferDir);
      return this;
    }

    /** Copies the program's standard error to this process's standard error. */
    public Options echoStderr(boolean echo) {
      this.echoStderr = echo;
      return this;
    }

    public StandaloneHost start() {
      return StandaloneHost.start(this);
    }

    private Options copy() {
      Options copy = new Options(program.getParent() == null ? program : program.getParent());
      copy.program = program;
      copy.extractionDir = extractionDir;
      copy.loopMode = loopMode;
      copy.requestTimeout = requestTimeout;
      copy.frameBufferBytes = frameBufferBytes;
      copy.bufferDir = bufferDir;
      copy.echoStderr = echoStderr;
      return copy;
    }
  }

  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");
  private static final int STDERR_TAIL_LINES = 40;
  private static final Duration EXIT_WAIT = Duration.ofSeconds(10);
  private static final Duration CLOSE_REQUEST_TIMEOUT = Duration.ofSeconds(5);

  private final Options options;
  private final Process process;
  private final Path bufferDir;
  private final boolean ownsBufferDir;

  // Output to the program; whole lines are written under writeLock.
  private final OutputStream toProgram;
  private final Object writeLock = new Object();

  private final AtomicLong nextRequestId = new AtomicLong();
  private final Map<String, Pending> pending = new ConcurrentHashMap<>();
  private final AtomicLong nextBrowserId = new AtomicLong();
  final Map<String, StandaloneBrowser> browsers = new ConcurrentHashMap<>();

  private final Thread reader;
  private final Thread stderrDrain;
  private final ExecutorService callbacks;
  // Work that waits for the program but must not hold up the callback thread (closes of browsers
  // closed before they existed). One thread, started when needed.
  private final ExecutorService closer;
  private volatile Thread callbackThread;
  private final LinkedBlockingQueue<Runnable> tasks = new LinkedBlockingQueue<>();

  // The last lines of the program's standard error, guarded by itself.
  private final ArrayDeque<String> stderrTail = new ArrayDeque<>();

  // Set once when the program's output has ended; every later request fails with it.
  private volatile StandaloneException.ProgramEnded ended;
  private final AtomicBoolean closing = new AtomicBoolean();
  private volatile boolean loopRunning;

  private record Pending(String command, CompletableFuture<String> answer) {}

  /** Starts {@code distDir/tavrel-standalone} with {@code distDir} as extraction directory. */
  public static StandaloneHost start(Path distDir) {
    return new Options(distDir).start();
  }

  /**
   * Starts the program and waits until it answers its first request (the message-loop command of the
   * loop mode), so a program that cannot run fails here with its standard error in the message.
   */
  public static StandaloneHost start(Options settings) {
    Options options = settings.copy(); // later changes to `settings` do not reach this host
    Path program = options.program;
    if (!Files.isRegularFile(program) || !Files.isExecutable(program)) {
      throw new StandaloneException("tavrel-standalone not found or not executable: " + program);
    }
    Path bufferDir = options.bufferDir;
    boolean ownsBufferDir = bufferDir == null;
    Process process;
    try {
      if (ownsBufferDir) {
        bufferDir = Files.createTempDirectory("tavrel-frames-");
      }
      ProcessBuilder builder =
          new ProcessBuilder(program.toString(), options.extractionDir.toString());
      builder.redirectError(ProcessBuilder.Redirect.PIPE);
      process = builder.start();
    } catch (IOException e) {
      if (ownsBufferDir && bufferDir != null) {
        deleteTree(bufferDir);
      }
      throw new StandaloneException("could not start " + program + ": " + e.getMessage(), e);
    }
    StandaloneHost host = new StandaloneHost(options, process, bufferDir, ownsBufferDir);
    try {
      if (options.loopMode == LoopMode.RUN) {
        host.startMessageLoop();
      } else {
        host.doMessageLoopWork();
      }
    } catch (RuntimeException e) {
      host.close();
      throw e;
    }
    return host;
  }

  private StandaloneHost(Options options, Process process, Path bufferDir, boolean ownsBufferDir) {
    this.options = options;
    this.process = process;
    this.bufferDir = bufferDir;
    this.ownsBufferDir = ownsBufferDir;
    this.toProgram = new BufferedOutputStream(process.getOutputStream(), 1 << 16);
    this.callbacks =
        new ThreadPoolExecutor(1, 1, 0, TimeUnit.SECONDS, new LinkedBlockingQueue<>(), r -> {
          Thread t = new Thread(r, "tavrel-standalone-callbacks-" + process.pid());
          t.setDaemon(true);
          callbackThread = t;
          return t;
        });
    this.closer =
        new ThreadPoolExecutor(0, 1, 1, TimeUnit.SECONDS, new LinkedBlockingQueue<>(), r -> {
          Thread t = new Thread(r, "tavrel-standalone-closer-" + process.pid());
          t.setDaemon(true);
          return t;
        });
    this.reader = new Thread(this::readProgramOutput, "tavrel-standalone-reader-" + process.pid());
    this.reader.setDaemon(true);
    this.stderrDrain = new Thread(this::drainStderr, "tavrel-standalone-stderr-" + process.pid());
    this.stderrDrain.setDaemon(true);
    // The drain first: the reader waits for it when the program ends early.
    stderrDrain.start();
    reader.start();
    // A program that exits while something still holds its output open (a lingering sub-process)
    // must still fail the waiting requests.
    process.onExit().thenRun(() -> {
      joinQuietly(reader, 1000);
      programOutputEnded();
    });
  }

  // ---- CefRuntime ----

  @Override
  public Mode mode() {
    return Mode.OUT_OF_PROCESS;
  }

  /**
   * Creates a browser with a buffer file of the host's default size. A "|" in {@code url} is sent as
   * "%7C" (the program's create command ends the URL at a "|"); line breaks are removed, as URL
   * parsing does.
   */
  @Override
  public StandaloneBrowser createBrowser(String url, RenderHandlerPeer peer) {
    return createBrowser(url, peer, options.frameBufferBytes);
  }

  /** Creates a browser whose buffer file holds {@code frameBufferBytes}. */
  public StandaloneBrowser createBrowser(String url, RenderHandlerPeer peer, long frameBufferBytes) {
    Objects.requireNonNull(peer, "peer");
    checkBufferSize(frameBufferBytes);
    checkUsable();
    String id = Long.toString(nextBrowserId.incrementAndGet());
    if (bufferDir.toString().matches("(?s).*[|\\r\\n].*")) {
      throw new StandaloneException("the buffer file's path cannot be sent to tavrel-standalone "
          + "(it holds \"|\" or a line break): " + bufferDir);
    }
    FrameBufferFile buffer =
        FrameBufferFile.createUnique(bufferDir, "browser-" + id + "-", frameBufferBytes);
    Path file = buffer.path();
    StandaloneBrowser browser = new StandaloneBrowser(this, id, peer, buffer);
    // Registered before the program can ask: it may paint as soon as it has created the browser.
    browsers.put(id, browser);
    String initialUrl = withoutLineBreaks(url).replace("|", "%7C");
    // The payload is split as getline splits: an empty last field needs a separator after it.
    String payload = id + "|" + file + "|" + frameBufferBytes + "|" + initialUrl
        + (initialUrl.isEmpty() ? "|" : "");
    try {
      request("browsercreate", payload);
    } catch (RuntimeException e) {
      browsers.remove(id);
      buffer.delete();
      throw e;
    }
    return browser;
  }

  /**
   * Runs the tasks of {@link #invokeLater}; in {@link LoopMode#PUMP} first sends "cefdomsgloopwork".
   * Waits up to a millisecond for a task when there is none. Throws when the program has died.
   */
  @Override
  public void pump() {
    if (closing.get()) {
      return;
    }
    if (ended != null) {
      throw endedException();
    }
    if (options.loopMode == LoopMode.PUMP) {
      doMessageLoopWork();
    }
    for (StandaloneBrowser browser : browsers.values()) {
      browser.checkPendingClose();
    }
    Runnable task = tasks.poll();
    if (task == null && options.loopMode == LoopMode.RUN) {
      try {
        task = tasks.poll(1, TimeUnit.MILLISECONDS);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
        return;
      }
    }
    while (task != null) {
      task.run();
      task = tasks.poll();
    }
  }

  @Override
  public void invokeLater(Runnable task) {
    tasks.add(Objects.requireNonNull(task));
  }

  // ---- The program's message loop ----

  /** "cefstartmsgloop": the program runs CEF's message loop until {@link #quitMessageLoop()}. */
  public void startMessageLoop() {
    request("cefstartmsgloop", "");
    loopRunning = true;
  }

  /** "cefdomsgloopwork": queues one pass of CEF's work on the program's main thread. */
  public void doMessageLoopWork() {
    request("cefdomsgloopwork", "");
  }

  /** "cefquitmsgloop": ends a running message loop. */
  public void quitMessageLoop() {
    request("cefquitmsgloop", "");
    loopRunning = false;
  }

  // ---- Requests to the program ----

  /**
   * Sends one request and waits for its answer: the body of the success response. Fails with {@link
   * StandaloneException.ErrorResponse}, {@link StandaloneException.ProgramEnded} or, after the
   * request timeout, a plain {@link StandaloneException}.
   */
  public String request(String command, String payload) {
    checkProtocolText(command, "command", true);
    checkProtocolText(payload, "payload", false);
    StandaloneException.ProgramEnded programEnded = ended;
    if (programEnded != null) {
      throw endedException();
    }
    String id = Long.toString(nextRequestId.getAndIncrement());
    Pending call = new Pending(command, new CompletableFuture<>());
    pending.put(id, call);
    if (ended != null) {
      // The reader ended between the test above and the registration: it may have missed this entry.
      pending.remove(id);
      throw endedException();
    }
    try {
      writeLine(":" + id + "|" + command + "|" + payload);
    } catch (IOException e) {
      pending.remove(id);
      // A broken pipe: the program is gone or going; its end (exit code, standard error) is the
      // better report once the reader has seen it.
      joinQuietly(reader, 2000);
      if (ended != null) {
        throw endedException();
      }
      throw new StandaloneException("could not write to tavrel-standalone: " + e.getMessage(), e);
    }
    // While closing, a program that stopped answering must not hold close up for long.
    long timeoutMillis = closing.get()
        ? Math.min(options.requestTimeout.toMillis(), CLOSE_REQUEST_TIMEOUT.toMillis())
        : options.requestTimeout.toMillis();
    try {
      return call.answer.get(timeoutMillis, TimeUnit.MILLISECONDS);
    } catch (TimeoutException e) {
      pending.remove(id);
      throw new StandaloneException("tavrel-standalone did not answer \"" + command + "\" within "
          + timeoutMillis + " ms" + stderrTailText());
    } catch (InterruptedException e) {
      pending.remove(id);
      Thread.currentThread().interrupt();
      throw new StandaloneException("interrupted while waiting for the answer to \"" + command + "\"");
    } catch (ExecutionException e) {
      // Rethrown as new objects so the stack trace shows the caller, not the reader thread.
      Throwable cause = e.getCause();
      if (cause instanceof StandaloneException.ErrorResponse) {
        throw new StandaloneException.ErrorResponse(
            command, ((StandaloneException.ErrorResponse) cause).remoteMessage());
      }
      if (cause instanceof StandaloneException.ProgramEnded) {
        throw endedException();
      }
      throw new StandaloneException("request \"" + command + "\" failed: " + cause, cause);
    }
  }

  // ---- State ----

  /** The program's process id. */
  public long pid() {
    return process.pid();
  }

  public boolean isAlive() {
    return ended == null && process.isAlive();
  }

  /** The last lines the program wrote to its standard error (oldest first). */
  public List<String> stderrTail() {
    synchronized (stderrTail) {
      return new ArrayList<>(stderrTail);
    }
  }

  public Path bufferDir() {
    return bufferDir;
  }

  /**
   * Closes the browsers, quits a running message loop, sends "exit" and closes the program's standard
   * input, waits for the program to end (and kills it when it does not within ten seconds), and
   * deletes the buffer files. Never throws; closing twice does nothing.
   */
  @Override
  public void close() {
    if (!closing.compareAndSet(false, true)) {
      return;
    }
    for (StandaloneBrowser browser : new ArrayList<>(browsers.values())) {
      browser.closeForShutdown();
    }
    // Sub-processes of the program (CEF's helpers) as they are now, checked again after it exited.
    List<ProcessHandle> descendants = process.descendants().collect(Collectors.toList());
    if (ended == null) {
      try {
        if (loopRunning) {
          quitMessageLoop();
        }
        writeLine(":" + nextRequestId.getAndIncrement() + "|exit|");
      } catch (IOException | StandaloneException e) {
        LOG.log(System.Logger.Level.DEBUG, "tavrel-standalone did not take the exit request", e);
      }
    }
    try {
      synchronized (writeLock) {
        toProgram.close();
      }
    } catch (IOException e) {
      // The program is gone already: nothing to close.
    }
    awaitProgramExit();
    reapLingering(descendants);
    joinQuietly(reader, 2000);
    joinQuietly(stderrDrain, 2000);
    programOutputEnded();
    callbacks.shutdown();
    closer.shutdown();
    if (Thread.currentThread() != callbackThread) {
      try {
        callbacks.awaitTermination(2, TimeUnit.SECONDS);
        closer.awaitTermination(2, TimeUnit.SECONDS);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
    browsers.clear();
    tasks.clear();
    if (ownsBufferDir) {
      deleteTree(bufferDir);
    }
  }

  private void awaitProgramExit() {
    try {
      if (process.waitFor(EXIT_WAIT.toMillis(), TimeUnit.MILLISECONDS)) {
        return;
      }
      LOG.log(System.Logger.Level.WARNING,
          "tavrel-standalone did not exit within " + EXIT_WAIT.toSeconds() + " s; ending it");
      process.destroy();
      if (!process.waitFor(5, TimeUnit.SECONDS)) {
        process.destroyForcibly();
        process.waitFor(5, TimeUnit.SECONDS);
      }
    } catch (InterruptedException e) {
      process.destroyForcibly();
      Thread.currentThread().interrupt();
    }
  }

  // The program's sub-processes end with it; any still alive after a grace period are ended here so
  // that no browser process outlives its host.
  private static void reapLingering(List<ProcessHandle> descendants) {
    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    for (ProcessHandle p : descendants) {
      while (p.isAlive() && System.nanoTime() < deadline) {
        sleepQuietly(20);
      }
      if (p.isAlive()) {
        LOG.log(System.Logger.Level.WARNING,
            "sub-process " + p.pid() + " of tavrel-standalone outlived it; ending it");
        p.destroyForcibly();
      }
    }
  }

  // ---- Reader side ----

  private void readProgramOutput() {
    try (BufferedReader in =
             new BufferedReader(new InputStreamReader(process.getInputStream(), UTF_8), 1 << 16)) {
      String line;
      while ((line = in.readLine()) != null) {
        handleLine(line);
      }
    } catch (IOException e) {
      LOG.log(System.Logger.Level.DEBUG, "reading tavrel-standalone's output failed", e);
    } finally {
      programOutputEnded();
    }
  }

  private void handleLine(String line) {
    int start = 0;
    while (start < line.length() && Character.isWhitespace(line.charAt(start))) {
      start++;
    }
    if (start == line.length()) {
      return;
    }
    char kind = line.charAt(start);
    String rest = line.substring(start + 1);
    if (kind == ':') {
      int idEnd = rest.indexOf('|');
      int commandEnd = idEnd < 0 ? -1 : rest.indexOf('|', idEnd + 1);
      if (commandEnd < 0) {
        LOG.log(System.Logger.Level.WARNING, "malformed request from tavrel-standalone: " + line);
        return;
      }
      String id = rest.substring(0, idEnd);
      String command = rest.substring(idEnd + 1, commandEnd);
      String payload = rest.substring(commandEnd + 1);
      try {
        callbacks.execute(() -> answerProgramRequest(id, command, payload));
      } catch (RejectedExecutionException e) {
        // Closing: still answer, so the program's UI thread does not wait for nothing.
        writeLineQuietly(">!" + id + "|the host is closing");
      }
    } else if (kind == '>') {
      boolean isError = rest.startsWith("!");
      if (isError) {
        rest = rest.substring(1);
      }
      int idEnd = rest.indexOf('|');
      if (idEnd < 0) {
        LOG.log(System.Logger.Level.WARNING, "malformed response from tavrel-standalone: " + line);
        return;
      }
      completeRequest(rest.substring(0, idEnd), isError, rest.substring(idEnd + 1));
    } else {
      LOG.log(System.Logger.Level.WARNING, "unexpected line from tavrel-standalone: " + line);
    }
  }

  private void completeRequest(String id, boolean isError, String body) {
    Pending call = pending.remove(id);
    if (call == null) {
      // A request that timed out, or a stray id.
      LOG.log(System.Logger.Level.DEBUG, "response with unknown id from tavrel-standalone: " + id);
      return;
    }
    if (isError) {
      call.answer.completeExceptionally(new StandaloneException.ErrorResponse(call.command, body));
    } else {
      call.answer.complete(body);
    }
  }

  private synchronized void programOutputEnded() {
    if (ended == null) {
      Integer exitCode = null;
      try {
        if (process.waitFor(closing.get() ? 0 : 2, TimeUnit.SECONDS)) {
          exitCode = process.exitValue();
        }
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      if (!closing.get()) {
        joinQuietly(stderrDrain, 1000);
      }
      String message = closing.get()
          ? "tavrel-standalone has been closed"
          : "tavrel-standalone ended unexpectedly"
              + (exitCode != null ? " with exit code " + exitCode : "") + stderrTailText();
      ended = new StandaloneException.ProgramEnded(message, exitCode);
    }
    for (String id : new ArrayList<>(pending.keySet())) {
      Pending call = pending.remove(id);
      if (call != null) {
        call.answer.completeExceptionally(ended);
      }
    }
  }

  private StandaloneException.ProgramEnded endedException() {
    StandaloneException.ProgramEnded e = ended;
    return new StandaloneException.ProgramEnded(e.getMessage(), e.exitCode());
  }

  private void drainStderr() {
    try (BufferedReader in =
             new BufferedReader(new InputStreamReader(process.getErrorStream(), UTF_8))) {
      String line;
      while ((line = in.readLine()) != null) {
        synchronized (stderrTail) {
          if (stderrTail.size() == STDERR_TAIL_LINES) {
            stderrTail.removeFirst();
          }
          stderrTail.addLast(line);
        }
        if (options.echoStderr) {
          System.err.println("[tavrel-standalone] " + line);
        }
      }
    } catch (IOException e) {
      // The stream closed: the program is gone.
    }
  }

  private String stderrTailText() {
    List<String> tail = stderrTail();
    if (tail.isEmpty()) {
      return "";
    }
    return "; its last lines on standard error:\n  " + String.join("\n  ", tail);
  }

  // ---- Callback side: the program's requests ----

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
    writeLineQuietly((failed ? ">!" : ">") + id + "|" + oneLine(body));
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
      String closedAnswer = idStart > 0 && wasIssued(browserId)
          ? StandaloneBrowser.closedAnswer(prefix)
          : null;
      if (closedAnswer == null) {
        throw new IllegalArgumentException("the host knows no request \"" + command + "\"");
      }
      return closedAnswer;
    }
    switch (prefix) {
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
      default:
        throw new IllegalArgumentException("the host knows no request \"" + command + "\"");
    }
  }

  // ---- Helpers ----

  // Whether this host has given out browser id `text` (ids are 1, 2, 3, ... in their plain form).
  private boolean wasIssued(String text) {
    try {
      long id = Long.parseLong(text);
      return id > 0 && id <= nextBrowserId.get() && Long.toString(id).equals(text);
    } catch (NumberFormatException e) {
      return false;
    }
  }

  void checkUsable() {
    if (closing.get()) {
      throw new IllegalStateException("the standalone host is closed");
    }
    if (ended != null) {
      throw endedException();
    }
  }

  boolean isClosing() {
    return closing.get();
  }

  /** Runs {@code work} on the closer thread; false when the host is closing and it will not run. */
  boolean runInBackground(Runnable work) {
    if (closing.get()) {
      return false;
    }
    try {
      closer.execute(work);
      return true;
    } catch (RejectedExecutionException e) {
      return false;
    }
  }

  private void writeLine(String line) throws IOException {
    byte[] bytes = (line + "\n").getBytes(UTF_8);
    synchronized (writeLock) {
      toProgram.write(bytes);
      toProgram.flush();
    }
  }

  private void writeLineQuietly(String line) {
    try {
      writeLine(line);
    } catch (IOException e) {
      LOG.log(System.Logger.Level.DEBUG, "could not answer tavrel-standalone", e);
    }
  }

  private static void checkProtocolText(String text, String what, boolean isCommand) {
    Objects.requireNonNull(text, what);
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (c == '\n' || c == '\r' || (isCommand && c == '|')) {
        throw new IllegalArgumentException(
            what + " must not contain " + (c == '|' ? "\"|\"" : "a line break") + ": " + text);
      }
    }
  }

  static String withoutLineBreaks(String text) {
    if (text == null) {
      return "";
    }
    return text.indexOf('\n') < 0 && text.indexOf('\r') < 0
        ? text
        : text.replace("\r", "").replace("\n", "");
  }

  private static String oneLine(String text) {
    return text.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
  }

  private static long checkBufferSize(long bytes) {
    // The program takes the size as an unsigned 32-bit number; one Java mapping holds 2 GiB - 1.
    if (bytes < 4 || bytes > Integer.MAX_VALUE) {
      throw new IllegalArgumentException(
          "frame buffer size must be from 4 to " + Integer.MAX_VALUE + " bytes: " + bytes);
    }
    return bytes;
  }

  static String programFileName() {
    return System.getProperty("os.name", "").startsWith("Windows") ? "tavrel-standalone.exe"
                                                                    : "tavrel-standalone";
  }

  private static void joinQuietly(Thread thread, long millis) {
    if (thread == Thread.currentThread()) {
      return;
    }
    try {
      thread.join(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  private static void sleepQuietly(long millis) {
    try {
      Thread.sleep(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  static void deleteTree(Path dir) {
    try (Stream<Path> paths = Files.walk(dir)) {
      paths.sorted((a, b) -> b.getNameCount() - a.getNameCount()).forEach(p -> {
        try {
          Files.deleteIfExists(p);
        } catch (IOException e) {
          p.toFile().deleteOnExit();
        }
      });
    } catch (IOException e) {
      // Already gone.
    }
  }
}
