package tarnwick.cef.standalone;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Collectors;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ResourceHandler;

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
 * program's own requests (geometry, painted frames, page events and questions) are queued and
 * answered on the thread that pumps the host ({@link #pump()}, or the host's own pumping thread
 * with {@link CefRuntime.Pumping#OWN_THREAD}), so peer and listener calls come on the pumping
 * thread, one at a time, as in-process, and only while it pumps; the program's UI thread waits for
 * those answers meanwhile. A request sent on the pumping thread answers the program's requests
 * while it waits. The buffer handed to {@code onPaint} is a read-only view of the browser's buffer
 * file and is valid only until {@code onPaint} returns (the program writes the next frame into the
 * same bytes); copy what you keep.
 *
 * <p>Failures are {@link StandaloneException}s: the program did not start or has died (with the tail
 * of its standard error), an error response, a timeout. {@link #close()} ends everything: browsers
 * closed, message loop quit, "exit" sent and standard input closed, the process awaited (and killed
 * when it lingers), buffer files deleted.
 *
 * <p>The line protocol itself is {@link ProgramChannel}'s; the answers to the program's requests are
 * {@link ProgramRequests}'; this class owns the process and the browsers.
 */
public final class StandaloneHost implements CefRuntime {
  /** How the program's CEF message loop is driven. */
  public enum LoopMode {
    /** "cefstartmsgloop" at start: the program runs its loop until close; pump() only runs tasks. */
    RUN,
    /** Each pump() sends "cefdomsgloopwork": the program does CEF's work only when pumped. */
    PUMP
  }

  /**
   * Size of a browser's frame buffer file when the host knows no screen (a 4096 x 4096 frame), and
   * the most a file sized from the screens starts with. The file is sparse where the file system
   * allows, and the program reserves only what its frames need.
   */
  public static final long DEFAULT_FRAME_BUFFER_BYTES = 4096L * 4096L * 4L;

  /** The settings of a host; {@link #start()} starts one. */
  public static final class Options {
    private Path program;
    private Path extractionDir;
    private LoopMode loopMode = LoopMode.RUN;
    private Duration requestTimeout = Duration.ofSeconds(30);
    // 0: sized from the screens and grown as frames need (see initialFrameBufferBytes).
    private long frameBufferBytes;
    private long initialFrameBufferBytes;
    private Path bufferDir;
    private boolean echoStderr;
    private CefRuntime.Pumping pumping = CefRuntime.Pumping.BY_CALLER;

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
     * A fixed size for each browser's buffer file: at least width x height x 4 of the largest frame
     * (view size times the device scale). Larger frames are dropped with a warning. Without it the
     * host sizes each file itself (see {@link #initialFrameBufferBytes}).
     */
    public Options frameBufferBytes(long bytes) {
      this.frameBufferBytes = checkBufferSize(bytes);
      return this;
    }

    /**
     * The size each browser's buffer file starts with when the host sizes it; default the largest
     * screen the host knows at its device scale (at most {@link #DEFAULT_FRAME_BUFFER_BYTES}, which
     * is also the size when no screen is known). A frame that does not fit makes a new, larger
     * file for that browser (the frame itself is painted again). Ignored with {@link
     * #frameBufferBytes}.
     */
    public Options initialFrameBufferBytes(long bytes) {
      this.initialFrameBufferBytes = checkBufferSize(bytes);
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

    /** Who pumps the host; {@link CefRuntime.Pumping#OWN_THREAD}: a thread of its own. */
    public Options pumping(CefRuntime.Pumping pumping) {
      this.pumping = Objects.requireNonNull(pumping);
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
      copy.initialFrameBufferBytes = initialFrameBufferBytes;
      copy.bufferDir = bufferDir;
      copy.echoStderr = echoStderr;
      copy.pumping = pumping;
      return copy;
    }
  }

  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private final Options options;
  private final Process process;
  private final Path bufferDir;
  private final boolean ownsBufferDir;
  private final ProgramRequests programRequests;
  private final ProgramChannel channel;

  private final AtomicLong nextBrowserId = new AtomicLong();
  final Map<String, StandaloneBrowser> browsers = new ConcurrentHashMap<>();

  // Work that waits for the program but must not hold up the pumping thread (closes of browsers
  // closed before they existed). One thread, started when needed.
  private final ExecutorService closer;
  private final LinkedBlockingQueue<Runnable> tasks = new LinkedBlockingQueue<>();

  private final AtomicBoolean closing = new AtomicBoolean();
  private volatile boolean loopRunning;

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
    // What hosts that were killed left behind: their default directories in the temporary
    // directory and their files in a shared buffer directory. Only names of hosts that are gone.
    FrameBufferFile.removeLeftoversOfDeadHosts(Path.of(System.getProperty("java.io.tmpdir")));
    if (!ownsBufferDir) {
      FrameBufferFile.removeLeftoversOfDeadHosts(bufferDir);
    }
    Process process;
    try {
      if (ownsBufferDir) {
        bufferDir = Files.createTempDirectory("tavrel-frames-" + FrameBufferFile.hostTag());
      }
      process = ProgramProcess.launch(program, options.extractionDir);
    } catch (IOException e) {
      if (ownsBufferDir && bufferDir != null) {
        ProgramProcess.deleteTree(bufferDir);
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
    if (options.pumping == CefRuntime.Pumping.OWN_THREAD) {
      host.startPumpingThread();
    }
    return host;
  }

  // The host's own pumping thread ("tavrel-runtime-<pid>"): pumps until the host closes or the
  // program ends. A task or listener that throws is logged.
  private volatile Thread ownPumpingThread;

  private void startPumpingThread() {
    Thread thread = new Thread(() -> {
      while (!closing.get() && !channel.hasEnded()) {
        try {
          pump();
        } catch (RuntimeException e) {
          if (closing.get() || channel.hasEnded()) {
            break;
          }
          LOG.log(System.Logger.Level.WARNING, "a task on the host's pumping thread failed", e);
        }
      }
    }, "tavrel-runtime-" + process.pid());
    thread.setDaemon(true);
    ownPumpingThread = thread;
    programRequests.pumpingOn(thread);
    thread.start();
  }

  private StandaloneHost(Options options, Process process, Path bufferDir, boolean ownsBufferDir) {
    this.options = options;
    this.process = process;
    this.bufferDir = bufferDir;
    this.ownsBufferDir = ownsBufferDir;
    this.closer =
        new ThreadPoolExecutor(0, 1, 1, TimeUnit.SECONDS, new LinkedBlockingQueue<>(), r -> {
          Thread t = new Thread(r, "tavrel-standalone-closer-" + process.pid());
          t.setDaemon(true);
          return t;
        });
    this.programRequests = new ProgramRequests(
        process.pid(), browsers, this::wasIssued, options.requestTimeout.toMillis());
    this.channel = new ProgramChannel(
        process, options.requestTimeout, options.echoStderr, closing::get, programRequests);
    programRequests.attach(channel);
    this.resources = new ProgramResources(process.pid());
    resources.attach(channel);
    programRequests.attachResources(resources);
    programRequests.attachCookies(cookies);
  }

  // The runtime's cookies ("cookies_*" commands, answered by "cookies-answer").
  private final CookieCalls cookies = new CookieCalls(this::request);

  @Override
  public tarnwick.cef.CookieManager cookies() {
    return cookies;
  }

  // The application's resource handlers, answering the program's resource requests.
  private final ProgramResources resources;

  /** Registers the handler here and its scheme and domain in the program ("resource_register"). */
  @Override
  public void registerResourceHandler(String scheme, String domain, ResourceHandler handler) {
    Objects.requireNonNull(scheme, "scheme");
    Objects.requireNonNull(handler, "handler");
    String host = domain == null ? "" : domain;
    if (scheme.isEmpty() || scheme.contains("|") || host.contains("|")
        || scheme.contains("\n") || host.contains("\n")) {
      throw new IllegalArgumentException("scheme and domain must be non-empty names: " + scheme);
    }
    checkUsable();
    resources.register(scheme, host, handler);
    request("resource_register", scheme + "|" + host);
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
    return createBrowser(url, peer, null);
  }

  /**
   * Creates a browser whose page events go to {@code listener} (null for none) from the first load
   * on: the subscription is sent right after "browsercreate", before any answer about the browser.
   */
  @Override
  public StandaloneBrowser createBrowser(String url, RenderHandlerPeer peer,
      BrowserListener listener) {
    if (options.frameBufferBytes > 0) {
      return createBrowser(url, peer, listener, options.frameBufferBytes);
    }
    long initial = options.initialFrameBufferBytes > 0 ? options.initialFrameBufferBytes
                                                       : screenFrameBytes();
    return createBrowser(url, peer, listener, initial, true);
  }

  /** Creates a browser whose buffer file holds {@code frameBufferBytes}. */
  public StandaloneBrowser createBrowser(String url, RenderHandlerPeer peer, long frameBufferBytes) {
    return createBrowser(url, peer, null, frameBufferBytes);
  }

  /** Creates a browser with a listener (may be null) and a buffer file of the size given. */
  public StandaloneBrowser createBrowser(String url, RenderHandlerPeer peer,
      BrowserListener listener, long frameBufferBytes) {
    return createBrowser(url, peer, listener, frameBufferBytes, false);
  }

  private StandaloneBrowser createBrowser(String url, RenderHandlerPeer peer,
      BrowserListener listener, long frameBufferBytes, boolean growable) {
    Objects.requireNonNull(peer, "peer");
    checkBufferSize(frameBufferBytes);
    checkUsable();
    String id = Long.toString(nextBrowserId.incrementAndGet());
    if (bufferDir.toString().matches("(?s).*[|\\r\\n].*")) {
      throw new StandaloneException("the buffer file's path cannot be sent to tavrel-standalone "
          + "(it holds \"|\" or a line break): " + bufferDir);
    }
    FrameBufferFile buffer = createBufferFile(id, frameBufferBytes);
    Path file = buffer.path();
    StandaloneBrowser browser = new StandaloneBrowser(this, id, peer, buffer, listener, growable);
    // Registered before the program can ask: it may paint as soon as it has created the browser.
    browsers.put(id, browser);
    String initialUrl = withoutLineBreaks(url).replace("|", "%7C");
    browser.listeners.initialUrl(initialUrl);
    // The payload is split as getline splits: an empty last field needs a separator after it.
    String payload = id + "|" + file + "|" + frameBufferBytes + "|" + initialUrl
        + (initialUrl.isEmpty() ? "|" : "");
    // On the pumping thread the program's questions about the new browser wait until its
    // subscription is sent: its requests' waits answer none meanwhile.
    programRequests.holding(() -> {
      try {
        request("browsercreate", payload);
      } catch (RuntimeException e) {
        browser.initialSubscriptionDone();
        browsers.remove(id);
        buffer.delete();
        throw e;
      }
      // The program has opened and mapped the file: its name is no longer needed, and a host that
      // dies from here on leaves nothing behind.
      buffer.removeName();
      try {
        browser.subscribe(listener != null);
      } catch (RuntimeException e) {
        browser.initialSubscriptionDone();
        browser.close();
        throw e;
      }
      browser.initialSubscriptionDone();
    });
    return browser;
  }

  /**
   * Pumping thread, answering "browser_onBeforePopup_": the browser a popup becomes, registered
   * under a new id with its own buffer file before the program hears of it, and the answer that
   * tells the program to make it ("new|id|file|size|subscription").
   */
  String preparePopupBrowser(RenderHandlerPeer peer, List<BrowserListener> listeners) {
    checkUsable();
    String id = Long.toString(nextBrowserId.incrementAndGet());
    // Sized as any browser of this host is: fixed when the application fixed it, else from the
    // screen, growing by a new file when a larger frame must fit.
    boolean growable = options.frameBufferBytes <= 0;
    long bytes = !growable ? options.frameBufferBytes
        : options.initialFrameBufferBytes > 0 ? options.initialFrameBufferBytes
                                              : screenFrameBytes();
    FrameBufferFile buffer = createBufferFile(id, checkBufferSize(bytes));
    StandaloneBrowser browser = new StandaloneBrowser(this, id, peer, buffer, null, growable);
    browser.adoptListeners(listeners);
    browser.initialSubscriptionDone(); // the program subscribes the popup as it makes it
    browsers.put(id, browser);
    return "new|" + id + "|" + buffer.path() + "|" + bytes + "|"
        + (!listeners.isEmpty() ? StandaloneBrowser.ALL_EVENTS
                                : StandaloneBrowser.STATE_EVENTS + ",newwindow");
  }

  /**
   * Answers the program's queued requests (peer and listener calls) and runs the tasks of {@link
   * #invokeLater}; in {@link LoopMode#PUMP} first sends "cefdomsgloopwork". Waits up to a
   * millisecond for work when there is none. The calling thread becomes the pumping thread; with a
   * host that pumps on its own thread, other threads only wait that millisecond. Throws when the
   * program has died.
   */
  @Override
  public void pump() {
    if (closing.get()) {
      return;
    }
    if (channel.hasEnded()) {
      throw channel.endedException();
    }
    Thread own = ownPumpingThread;
    if (own != null && Thread.currentThread() != own) {
      java.util.concurrent.locks.LockSupport.parkNanos(TimeUnit.MILLISECONDS.toNanos(1));
      return;
    }
    programRequests.pumpingOn(Thread.currentThread());
    if (options.loopMode == LoopMode.PUMP) {
      doMessageLoopWork();
    }
    for (StandaloneBrowser browser : browsers.values()) {
      browser.checkPendingClose();
    }
    boolean answered = programRequests.deliver(0);
    Runnable task = tasks.poll();
    if (task == null && !answered && options.loopMode == LoopMode.RUN) {
      // Wait a moment for either: the program's requests first.
      answered = programRequests.deliver(TimeUnit.MICROSECONDS.toNanos(500));
      task = tasks.poll();
      if (task == null && !answered) {
        try {
          task = tasks.poll(500, TimeUnit.MICROSECONDS);
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
          return;
        }
      }
    }
    while (task != null) {
      task.run();
      task = tasks.poll();
    }
    programRequests.deliver(0);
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
    return channel.request(command, payload);
  }

  // ---- State ----

  /** The program's process id. */
  public long pid() {
    return process.pid();
  }

  public boolean isAlive() {
    return !channel.hasEnded() && process.isAlive();
  }

  /** The last lines the program wrote to its standard error (oldest first). */
  public List<String> stderrTail() {
    return channel.stderrTail();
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
    programRequests.shutdown();
    // Sub-processes of the program (CEF's helpers) as they are now, checked again after it exited.
    List<ProcessHandle> descendants = process.descendants().collect(Collectors.toList());
    if (!channel.hasEnded()) {
      try {
        if (loopRunning) {
          quitMessageLoop();
        }
        channel.sendExit();
      } catch (IOException | StandaloneException e) {
        LOG.log(System.Logger.Level.DEBUG, "tavrel-standalone did not take the exit request", e);
      }
    }
    channel.closeInput();
    ProgramProcess.awaitExit(process);
    ProgramProcess.reapLingering(descendants);
    channel.finish();
    cookies.closed();
    resources.shutdown();
    closer.shutdown();
    Thread own = ownPumpingThread;
    if (own != Thread.currentThread()) {
      try {
        closer.awaitTermination(2, TimeUnit.SECONDS);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      if (own != null) {
        ProgramChannel.joinQuietly(own, 2000);
      }
    }
    browsers.clear();
    tasks.clear();
    if (ownsBufferDir) {
      ProgramProcess.deleteTree(bufferDir);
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
    if (channel.hasEnded()) {
      throw channel.endedException();
    }
  }

  /** Whether the calling thread pumps this host (or none has pumped it yet). */
  boolean onPumpingThread() {
    return programRequests.isPumpingThread() || !programRequests.hasPumpingThread();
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

  static String withoutLineBreaks(String text) {
    if (text == null) {
      return "";
    }
    return text.indexOf('\n') < 0 && text.indexOf('\r') < 0
        ? text
        : text.replace("\r", "").replace("\n", "");
  }

  private static long checkBufferSize(long bytes) {
    // The program takes the size as an unsigned 32-bit number; one Java mapping holds 2 GiB - 1.
    if (bytes < 4 || bytes > Integer.MAX_VALUE) {
      throw new IllegalArgumentException(
          "frame buffer size must be from 4 to " + Integer.MAX_VALUE + " bytes: " + bytes);
    }
    return bytes;
  }

  /** A new buffer file of {@code bytes} for browser {@code id}, named for this host. */
  FrameBufferFile createBufferFile(String id, long bytes) {
    return FrameBufferFile.createUnique(
        bufferDir, "browser-" + id + "-" + FrameBufferFile.hostTag(), bytes);
  }

  /**
   * Bytes of the largest frame a screen of this machine shows: its size in device pixels (size
   * times its scale), of the largest screen; {@link #DEFAULT_FRAME_BUFFER_BYTES} when no screen is
   * known (headless) or a screen is larger.
   */
  static long screenFrameBytes() {
    try {
      if (java.awt.GraphicsEnvironment.isHeadless()) {
        return DEFAULT_FRAME_BUFFER_BYTES;
      }
      long largest = 0;
      for (java.awt.GraphicsDevice device :
          java.awt.GraphicsEnvironment.getLocalGraphicsEnvironment().getScreenDevices()) {
        java.awt.GraphicsConfiguration config = device.getDefaultConfiguration();
        java.awt.Rectangle bounds = config.getBounds();
        java.awt.geom.AffineTransform scale = config.getDefaultTransform();
        long width = (long) Math.ceil(bounds.width * scale.getScaleX());
        long height = (long) Math.ceil(bounds.height * scale.getScaleY());
        largest = Math.max(largest, width * height * 4);
      }
      return largest >= 4 ? Math.min(largest, DEFAULT_FRAME_BUFFER_BYTES)
                          : DEFAULT_FRAME_BUFFER_BYTES;
    } catch (RuntimeException | Error e) {
      return DEFAULT_FRAME_BUFFER_BYTES; // no usable display
    }
  }

  static String programFileName() {
    return System.getProperty("os.name", "").startsWith("Windows") ? "tavrel-standalone.exe"
                                                                    : "tavrel-standalone";
  }
}
