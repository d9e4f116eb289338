package tarnwick.cef.standalone;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.awaitFrame;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.TestPeer.Frame;
import tarnwick.cef.testing.Waits;

/** The host of tavrel-standalone against the real program with the synthetic engine, and fakes. */
class StandaloneHostTest {
  static final int LOAD_RESULT = 11;

  @TempDir Path temp;
  Path extractionDir;

  @BeforeEach
  void makeExtractionDir() throws Exception {
    extractionDir = Files.createDirectories(temp.resolve("cef"));
  }

  private StandaloneHost.Options options() {
    return new StandaloneHost.Options(Waits.dist()).extractionDir(extractionDir);
  }

  @Test
  void framesArriveOnTheCallbackThreadAsReadOnlyViewsOfTheBufferFile() {
    TestPeer peer = new TestPeer(40, 30);
    AtomicReference<StandaloneBrowser> created = new AtomicReference<>();
    AtomicReference<Object> readyInsidePaint = new AtomicReference<>();
    // A peer may drive its browser from inside a callback: the reader thread stays free.
    peer.onFrame = f -> {
      StandaloneBrowser browser = created.get();
      if (browser != null) {
        readyInsidePaint.compareAndSet(null, browser.isReady());
      }
    };
    try (StandaloneHost host = options().start()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", peer);
      created.set(browser);
      Frame frame = awaitFrame(host, peer, "first frame", f -> true);
      assertTrue(frame.readOnly());
      assertEquals(TestPeer.syntheticBackground("about:blank"), frame.pixel(39, 29));
      // Peer calls come on the thread that pumps the host, as in-process.
      assertEquals(Thread.currentThread().getName(), peer.lastCallbackThread());
      browser.sendMouseMoveEvent(1, 1, false);
      pumpUntil(host, "a browser call inside onPaint", () -> readyInsidePaint.get() != null);
      assertEquals(true, readyInsidePaint.get());
      assertEquals(StandaloneHost.screenFrameBytes(), browser.frameBufferBytes());
      assertFalse(Files.exists(browser.frameBufferFile()), "named only until the program has it");
    }
  }

  @Test
  void inPumpModeTheProgramWorksOnlyWhenPumped() throws Exception {
    TestPeer peer = new TestPeer(16, 16);
    try (StandaloneHost host = options().loopMode(StandaloneHost.LoopMode.PUMP).start()) {
      // The first browser waits out CEF's start-up, which runs the start's own pump.
      StandaloneBrowser first = host.createBrowser("about:blank", new TestPeer(8, 8));
      pumpUntil(host, "first browser ready", first::isReady);
      Thread.sleep(300); // passes queued by the pumping above run out
      StandaloneBrowser browser = host.createBrowser("about:blank", peer);
      Thread.sleep(200);
      assertFalse(browser.isReady(), "created without a pump");
      assertEquals(0, peer.frameCount());
      awaitFrame(host, peer, "frame after pumping", f -> f.width() == 16);
    }
    assertTrue(Waits.logContains(extractionDir, "CEF shutdown complete..."));
  }

  /** Two hosts given one buffer directory never truncate or paint into each other's files. */
  @Test
  void hostsSharingABufferDirectoryKeepTheirOwnFiles() throws Exception {
    Path shared = Files.createDirectories(temp.resolve("frames"));
    TestPeer firstPeer = new TestPeer(40, 30);
    TestPeer secondPeer = new TestPeer(40, 30);
    try (StandaloneHost first = options().bufferDir(shared).start();
        StandaloneHost second = options().bufferDir(shared).start()) {
      StandaloneBrowser a = first.createBrowser("http://first.test/", firstPeer);
      StandaloneBrowser b = second.createBrowser("http://second.test/", secondPeer);
      assertNotEquals(a.frameBufferFile(), b.frameBufferFile());
      assertEquals(shared, a.frameBufferFile().getParent());
      assertEquals(shared, b.frameBufferFile().getParent());
      int firstBackground = TestPeer.syntheticBackground("http://first.test/");
      int secondBackground = TestPeer.syntheticBackground("http://second.test/");
      awaitFrame(first, firstPeer, "first host's frame", f -> f.pixel(39, 29) == firstBackground);
      awaitFrame(second, secondPeer, "second host's frame",
          f -> f.pixel(39, 29) == secondBackground);
    }
  }

  /** A peer that only counts the calls it gets. */
  static final class CountingPeer implements RenderHandlerPeer {
    final AtomicInteger calls = new AtomicInteger();

    @Override
    public Rectangle getRootScreenRect() {
      calls.incrementAndGet();
      return null;
    }

    @Override
    public Rectangle getViewRect() {
      calls.incrementAndGet();
      return new Rectangle(0, 0, 8, 8);
    }

    @Override
    public ScreenInfo getScreenInfo() {
      calls.incrementAndGet();
      return null;
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      calls.incrementAndGet();
      return null;
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      calls.incrementAndGet();
    }
  }

  /**
   * A browser closed right after its creation, before the program may have created it: once the
   * program has, it is closed there too, and the application's peer hears nothing after close.
   */
  @Test
  void aBrowserClosedBeforeItExistsIsClosedOnceCreatedAndNeverCallsItsPeer() throws Exception {
    for (StandaloneHost.LoopMode mode : StandaloneHost.LoopMode.values()) {
      Path dir = Files.createDirectories(temp.resolve("cef-" + mode));
      try (StandaloneHost host = options().extractionDir(dir).loopMode(mode).start()) {
        CountingPeer peer = new CountingPeer();
        StandaloneBrowser browser = host.createBrowser("about:blank", peer);
        browser.close();
        int callsAtClose = peer.calls.get();
        if (browser.isClosePending()) {
          assertEquals(0, callsAtClose, mode + ": not created yet, so never asked");
          assertFalse(Files.exists(browser.frameBufferFile()), mode + ": the program has it");
        }
        assertThrows(IllegalStateException.class, browser::isReady, mode.toString());
        // The program's client goes once its browser has closed; until the runtime shuts down
        // when the browser was left open.
        pumpUntil(host, mode + ": the late browser closed",
            () -> Waits.logContains(dir, "destroying BrowserClient"));
        Waits.until(mode + ": its buffer file deleted",
            () -> !Files.exists(browser.frameBufferFile()));
        assertFalse(host.browsers.containsKey(browser.id()), mode.toString());
        assertEquals(callsAtClose, peer.calls.get(), mode + ": calls after close");
      }
    }
  }

  /**
   * The same against a fake program that decides when the browser comes into existence: the host
   * answers for the closed browser itself and sends "browserclose" only once it is ready; a browser
   * still waiting when the host closes is closed by the host's close.
   */
  @Test
  void aPendingCloseWaitsForTheProgramToReportTheBrowserReady() throws Exception {
    Path log = temp.resolve("fake.log");
    Path program = temp.resolve("fake-program");
    String script = String.join("\n",
        "#!/bin/sh",
        "created=' '",
        "while IFS= read -r line; do",
        "  printf '%s\\n' \"$line\" >> '" + log + "'",
        "  case \"$line\" in :*) ;; *) continue ;; esac",
        "  rest=${line#:}; id=${rest%%\"|\"*}; rest=${rest#*\"|\"}",
        "  cmd=${rest%%\"|\"*}; payload=${rest#*\"|\"}",
        "  case \"$cmd\" in",
        "    browser_ready_*)",
        "      case \"$created\" in",
        "        *\" ${cmd#browser_ready_} \"*) echo \">$id|true\" ;;",
        "        *) echo \">$id|false\" ;;",
        "      esac ;;",
        "    fake_create)",
        "      created=\"$created$payload \"",
        "      echo \">$id|\"",
        "      echo \":900|browser_getViewRect_$payload|\"",
        "      echo \":901|browser_onPaint_$payload|4,4\"",
        "      echo \":902|browser_getScreenInfo_$payload|\" ;;",
        "    exit) exit 0 ;;",
        "    *) echo \">$id|\" ;;",
        "  esac",
        "done",
        "");
    Files.writeString(program, script, StandardCharsets.UTF_8);
    assertTrue(program.toFile().setExecutable(true));

    StandaloneHost host = options().program(program).start();
    CountingPeer peer = new CountingPeer();
    StandaloneBrowser browser = host.createBrowser("about:blank", peer);
    browser.close();
    assertTrue(browser.isClosed());
    assertTrue(browser.isClosePending());
    assertFalse(Files.exists(browser.frameBufferFile()), "the program has it");

    host.request("fake_create", browser.id());
    // The program's questions are answered while the host pumps.
    pumpUntil(host, "browserclose after the browser exists",
        () -> fakeLog(log).stream().anyMatch(l -> l.endsWith("|browserclose|" + browser.id())));
    Waits.until("the buffer file deleted", () -> !Files.exists(browser.frameBufferFile()));
    List<String> answers = List.of(">900|0,0,1,1", ">901|", ">902|null");
    pumpUntil(host, "the answers for the closed browser",
        () -> fakeLog(log).containsAll(answers));
    assertEquals(0, peer.calls.get());
    assertFalse(browser.isClosePending());

    // Never created: the host's close closes it.
    StandaloneBrowser waiting = host.createBrowser("about:blank", peer);
    waiting.close();
    assertTrue(waiting.isClosePending());
    host.close();
    assertTrue(fakeLog(log).stream().anyMatch(l -> l.endsWith("|browserclose|" + waiting.id())));
    assertFalse(Files.exists(waiting.frameBufferFile()));
    assertEquals(1,
        fakeLog(log).stream().filter(l -> l.endsWith("|browserclose|" + browser.id())).count(),
        "closed once");
    assertEquals(0, peer.calls.get());
  }

  private static List<String> fakeLog(Path log) {
    try {
      return Files.exists(log) ? Files.readAllLines(log, StandardCharsets.UTF_8) : List.of();
    } catch (java.io.IOException e) {
      throw new java.io.UncheckedIOException(e);
    }
  }

  @Test
  void framesLargerThanTheBufferFileAreDroppedNotCut() {
    TestPeer peer = new TestPeer(40, 30);
    try (StandaloneHost host = options().start()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", peer, 40 * 30 * 4 - 1);
      pumpUntil(host, "a dropped frame", () -> browser.droppedFrames() > 0);
      assertEquals(0, peer.frameCount());
      peer.viewRect = new Rectangle(0, 0, 20, 10);
      browser.wasResized();
      awaitFrame(host, peer, "a frame that fits", f -> f.width() == 20 && f.height() == 10);
    }
  }

  @Test
  void urlsReachTheBrowserWhole() {
    // {url given, url the page must show}: "|" would end the URL of the create command.
    String[][] cases = {
        {"data:text/plain,a|b", "data:text/plain,a%7Cb"},
        {"about:bl\r\nank", "about:blank"},
    };
    try (StandaloneHost host = options().start()) {
      for (String[] c : cases) {
        TestPeer peer = new TestPeer(16, 8);
        StandaloneBrowser browser = host.createBrowser(c[0], peer);
        Frame frame = awaitFrame(host, peer, c[0], f -> true);
        assertEquals(TestPeer.syntheticBackground(c[1]), frame.pixel(4, 4), c[0]);
        assertEquals(200, frame.slot(LOAD_RESULT), c[0]);
        browser.close();
      }
      TestPeer peer = new TestPeer(16, 8);
      host.createBrowser(null, peer);
      assertEquals(-300, awaitFrame(host, peer, "empty URL", f -> true).slot(LOAD_RESULT));
    }
  }

  @Test
  void closeEndsTheProgramAndRemovesTheBufferFiles() throws Exception {
    StandaloneHost host = options().start();
    StandaloneBrowser browser = host.createBrowser("about:blank", new TestPeer(8, 8));
    pumpUntil(host, "browser ready", browser::isReady);
    Path bufferDir = host.bufferDir();
    ProcessHandle program = ProcessHandle.of(host.pid()).orElseThrow();
    assertTrue(Files.exists(bufferDir));

    host.close();
    host.close();
    assertFalse(program.isAlive());
    assertFalse(Files.exists(bufferDir));
    assertTrue(Waits.logContains(extractionDir, "CEF shutdown complete..."));
    assertThrows(IllegalStateException.class, browser::isReady);
    assertThrows(IllegalStateException.class,
        () -> host.createBrowser("about:blank", new TestPeer(8, 8)));
  }

  @Test
  void errorResponsesAndBadArgumentsAreClearExceptions() {
    try (StandaloneHost host = options().start()) {
      StandaloneException.ErrorResponse error = assertThrows(
          StandaloneException.ErrorResponse.class, () -> host.request("nosuchcommand", ""));
      assertEquals("no handler registered for command", error.remoteMessage());
      assertTrue(error.getMessage().contains("nosuchcommand"));

      assertThrows(IllegalArgumentException.class, () -> host.request("cefdomsgloopwork", "a\nb"));
      assertThrows(IllegalArgumentException.class, () -> host.request("a|b", ""));
      assertThrows(IllegalArgumentException.class,
          () -> host.createBrowser("about:blank", new TestPeer(8, 8), 0));
      // The host still works.
      host.doMessageLoopWork();
    }
  }

  @Test
  void aKilledProgramFailsTheNextRequestAndPump() {
    StandaloneHost host = options().start();
    StandaloneBrowser browser = host.createBrowser("about:blank", new TestPeer(8, 8));
    pumpUntil(host, "browser ready", browser::isReady);
    ProcessHandle.of(host.pid()).orElseThrow().destroyForcibly();
    Waits.until("the host to notice", () -> !host.isAlive());

    StandaloneException.ProgramEnded ended =
        assertThrows(StandaloneException.ProgramEnded.class, browser::isReady);
    assertTrue(ended.getMessage().contains("ended unexpectedly"), ended.getMessage());
    assertNotNull(ended.exitCode());
    assertThrows(StandaloneException.ProgramEnded.class, host::pump);
    host.close(); // does not throw
  }

  /** Stand-ins for a broken program: each a shell script, and what starting it must report. */
  @Test
  void aProgramThatCannotServeFailsStartWithItsReason() throws Exception {
    // Only the silent program waits out its timeout; the others get a long one, so a slow start
    // (a loaded machine, a sanitizer runtime preloaded into every child) cannot turn their
    // failure into a timeout.
    record Fake(String name, String script, Class<? extends StandaloneException> failure,
        String messagePart, Duration timeout) {}
    List<Fake> fakes = List.of(
        new Fake("dies", "echo 'cannot load libcef.so' >&2\nexit 3",
            StandaloneException.ProgramEnded.class, "cannot load libcef.so", Duration.ofSeconds(20)),
        new Fake("silent", "exec cat >/dev/null", StandaloneException.class,
            "did not answer \"cefstartmsgloop\" within 300 ms", Duration.ofMillis(300)),
        new Fake("refuses",
            "while IFS='|' read -r id cmd payload; do echo \">!${id#:}|not today\"; done",
            StandaloneException.ErrorResponse.class, "not today", Duration.ofSeconds(20)));
    for (Fake fake : fakes) {
      Path program = temp.resolve(fake.name());
      Files.writeString(program, "#!/bin/sh\n" + fake.script() + "\n", StandardCharsets.UTF_8);
      assertTrue(program.toFile().setExecutable(true));
      StandaloneHost.Options options =
          options().program(program).requestTimeout(fake.timeout());
      StandaloneException e = assertThrows(StandaloneException.class, options::start, fake.name());
      assertEquals(fake.failure(), e.getClass(), fake.name() + ": " + e);
      assertTrue(e.getMessage().contains(fake.messagePart()), fake.name() + ": " + e.getMessage());
    }
    StandaloneException missing = assertThrows(StandaloneException.class,
        () -> options().program(temp.resolve("absent")).start());
    assertTrue(missing.getMessage().contains("not found"), missing.getMessage());
  }
}
