package tarnwick.cef.standalone;

import static java.nio.charset.StandardCharsets.UTF_8;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.time.Duration;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.BooleanSupplier;

/**
 * The line protocol with one tavrel-standalone process: writes requests and answers to its standard
 * input, reads its standard output on a reader thread, matches responses to the requests waiting for
 * them, and keeps the tail of its standard error.
 *
 * <p>Thread safety: safe. Whole lines are written under {@code writeLock}; pending requests live in a
 * concurrent map keyed by this side's request ids. The reader thread completes waiting requests and
 * hands the program's own requests to {@link RequestSink#onRequest} (which must not block). When the
 * program's output ends every waiting request fails with {@link StandaloneException.ProgramEnded},
 * and so does every later one.
 */
final class ProgramChannel {
  /** Receives the program's requests on the reader thread; must return quickly. */
  interface RequestSink {
    void onRequest(String id, String command, String payload);

    /** Whether the calling thread answers the requests (it then delivers them while it waits). */
    default boolean isPumpingThread() {
      return false;
    }

    /** Answers queued requests, waiting up to {@code waitNanos} for one. */
    default boolean deliver(long waitNanos) {
      return false;
    }
  }

  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");
  private static final int STDERR_TAIL_LINES = 40;
  /**
   * Longest line read from the program, in bytes without the line end; longer ones are refused
   * (see refuseLine) and never held whole. The program's own lines stay far below it: page text in
   * an event is capped at 64 KiB per field, and what it echoes comes from input lines it reads only
   * up to 1 MiB.
   */
  static final int MAX_LINE_BYTES = 4 << 20;
  // Longest line of standard error kept whole; longer ones keep their start. Diagnostics only.
  private static final int STDERR_LINE_BYTES = 8 << 10;
  private static final Duration CLOSE_REQUEST_TIMEOUT = Duration.ofSeconds(5);

  private final Process process;
  private final Duration requestTimeout;
  private final boolean echoStderr;
  private final BooleanSupplier closing;
  private final RequestSink requests;

  // Output to the program; whole lines are written under writeLock.
  private final OutputStream toProgram;
  private final Object writeLock = new Object();

  private final AtomicLong nextRequestId = new AtomicLong();
  private final Map<String, Pending> pending = new ConcurrentHashMap<>();

  private final Thread reader;
  private final Thread stderrDrain;

  // The last lines of the program's standard error, guarded by itself.
  private final ArrayDeque<String> stderrTail = new ArrayDeque<>();

  // Set once when the program's output has ended; every later request fails with it.
  private volatile StandaloneException.ProgramEnded ended;

  private record Pending(String command, CompletableFuture<String> answer) {}

  /**
   * Starts the reader and standard-error threads of {@code process}. {@code closing} tells whether
   * the host is closing (shorter waits, a plain "closed" message when the output ends).
   */
  ProgramChannel(Process process, Duration requestTimeout, boolean echoStderr,
      BooleanSupplier closing, RequestSink requests) {
    this.process = process;
    this.requestTimeout = requestTimeout;
    this.echoStderr = echoStderr;
    this.closing = closing;
    this.requests = requests;
    this.toProgram = new BufferedOutputStream(process.getOutputStream(), 1 << 16);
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

  /**
   * Sends one request and waits for its answer: the body of the success response. Fails with {@link
   * StandaloneException.ErrorResponse}, {@link StandaloneException.ProgramEnded} or, after the
   * request timeout, a plain {@link StandaloneException}.
   */
  String request(String command, String payload) {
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
    long timeoutMillis = closing.getAsBoolean()
        ? Math.min(requestTimeout.toMillis(), CLOSE_REQUEST_TIMEOUT.toMillis())
        : requestTimeout.toMillis();
    try {
      return awaitAnswer(call.answer, timeoutMillis);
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
      if (cause instanceof StandaloneException) {
        throw new StandaloneException(cause.getMessage(), cause); // it names the request already
      }
      throw new StandaloneException("request \"" + command + "\" failed: " + cause, cause);
    }
  }

  // On the thread that answers the program's requests, the wait keeps answering them: the program
  // may need an answer of this side before it can give its own.
  private String awaitAnswer(CompletableFuture<String> answer, long timeoutMillis)
      throws InterruptedException, ExecutionException, TimeoutException {
    if (!requests.isPumpingThread()) {
      return answer.get(timeoutMillis, TimeUnit.MILLISECONDS);
    }
    long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMillis);
    while (true) {
      try {
        return answer.get(0, TimeUnit.NANOSECONDS);
      } catch (TimeoutException notYet) {
        long left = deadline - System.nanoTime();
        if (left <= 0) {
          throw notYet;
        }
        if (!requests.deliver(Math.min(left, TimeUnit.MICROSECONDS.toNanos(200)))) {
          // Nothing to answer: wait for the answer a moment instead.
          try {
            return answer.get(Math.min(left, TimeUnit.MICROSECONDS.toNanos(200)),
                TimeUnit.NANOSECONDS);
          } catch (TimeoutException stillNot) {
            // loop: answer what came meanwhile
          }
        }
      }
    }
  }

  /** Sends "exit" without waiting for an answer: the program ends instead of answering. */
  void sendExit() throws IOException {
    writeLine(":" + nextRequestId.getAndIncrement() + "|exit|");
  }

  /** Answers the program's request {@code id}: a success response, or an error one when failed. */
  void answer(String id, boolean failed, String body) {
    writeLineQuietly((failed ? ">!" : ">") + id + "|" + oneLine(body));
  }

  /** Closes the program's standard input (it ends when it reads the end of it). */
  void closeInput() {
    try {
      synchronized (writeLock) {
        toProgram.close();
      }
    } catch (IOException e) {
      // The program is gone already: nothing to close.
    }
  }

  /** Waits a little for the reader and standard-error threads, then fails what still waits. */
  void finish() {
    joinQuietly(reader, 2000);
    joinQuietly(stderrDrain, 2000);
    programOutputEnded();
  }

  boolean hasEnded() {
    return ended != null;
  }

  /** A fresh copy of the end's exception (so its stack trace shows the caller). */
  StandaloneException.ProgramEnded endedException() {
    StandaloneException.ProgramEnded e = ended;
    return new StandaloneException.ProgramEnded(e.getMessage(), e.exitCode());
  }

  /** The last lines the program wrote to its standard error (oldest first). */
  List<String> stderrTail() {
    synchronized (stderrTail) {
      return new ArrayList<>(stderrTail);
    }
  }

  // ---- Reader side ----

  private void readProgramOutput() {
    try (InputStream out = process.getInputStream()) {
      BoundedLineReader in = new BoundedLineReader(out, MAX_LINE_BYTES);
      BoundedLineReader.Line line;
      while ((line = in.readLine()) != null) {
        if (line.tooLong()) {
          refuseLine(line);
        } else {
          handleLine(line.text());
        }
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
      requests.onRequest(rest.substring(0, idEnd), rest.substring(idEnd + 1, commandEnd),
          rest.substring(commandEnd + 1));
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

  /**
   * A line over MAX_LINE_BYTES: nothing of it is handled. A request of the program whose id could be
   * read is answered with an error (its sender stops waiting); a response fails the request of its id
   * with an exception saying so.
   */
  private void refuseLine(BoundedLineReader.Line line) {
    String refused = "line longer than " + MAX_LINE_BYTES + " bytes refused";
    String head = line.text();
    LOG.log(System.Logger.Level.WARNING, "tavrel-standalone sent a " + line.bytes()
        + "-byte line, longer than " + MAX_LINE_BYTES + " bytes; refused: "
        + head.substring(0, Math.min(head.length(), 80)) + "...");
    String trimmed = head.stripLeading();
    if (trimmed.isEmpty()) {
      return;
    }
    char kind = trimmed.charAt(0);
    String rest = trimmed.substring(1);
    if (kind == '>' && rest.startsWith("!")) {
      rest = rest.substring(1);
    }
    int idEnd = rest.indexOf('|');
    if (idEnd < 0) {
      return; // the id itself is cut: nothing to answer
    }
    String id = rest.substring(0, idEnd);
    if (kind == ':') {
      answer(id, true, refused);
    } else if (kind == '>') {
      Pending call = pending.remove(id);
      if (call != null) {
        call.answer.completeExceptionally(new StandaloneException(
            "the answer of tavrel-standalone to \"" + call.command + "\" was a " + line.bytes()
                + "-byte " + refused));
      }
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
      boolean isClosing = closing.getAsBoolean();
      Integer exitCode = null;
      try {
        if (process.waitFor(isClosing ? 0 : 2, TimeUnit.SECONDS)) {
          exitCode = process.exitValue();
        }
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      if (!closing.getAsBoolean()) {
        joinQuietly(stderrDrain, 1000);
      }
      String message = closing.getAsBoolean()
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

  private void drainStderr() {
    try (InputStream err = process.getErrorStream()) {
      BoundedLineReader in = new BoundedLineReader(err, STDERR_LINE_BYTES);
      BoundedLineReader.Line read;
      while ((read = in.readLine()) != null) {
        String line = read.tooLong()
            ? read.text() + "... (cut, " + read.bytes() + " bytes)"
            : read.text();
        synchronized (stderrTail) {
          if (stderrTail.size() == STDERR_TAIL_LINES) {
            stderrTail.removeFirst();
          }
          stderrTail.addLast(line);
        }
        if (echoStderr) {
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

  // ---- Helpers ----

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

  private static String oneLine(String text) {
    return text.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
  }

  static void joinQuietly(Thread thread, long millis) {
    if (thread == Thread.currentThread()) {
      return;
    }
    try {
      thread.join(millis);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }
}
