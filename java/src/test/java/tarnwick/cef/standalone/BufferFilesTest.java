package tarnwick.cef.standalone;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.awaitFrame;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.time.Instant;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.Rectangle;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * The buffer files a host makes: their names go once the program has them, a frame that outgrows
 * its file gets a larger one, and what a killed host leaves is removed by the next host.
 */
class BufferFilesTest {
  @TempDir Path temp;

  private StandaloneHost.Options options() throws Exception {
    return new StandaloneHost.Options(Waits.dist())
        .extractionDir(Files.createDirectories(temp.resolve("cef")));
  }

  @Test
  void theNameGoesOnceTheProgramHasTheFileAndFramesStillCome() throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    try (StandaloneHost host = options().start()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", peer);
      assertFalse(Files.exists(browser.frameBufferFile()));
      try (var entries = Files.list(host.bufferDir())) {
        assertEquals(0, entries.count(), "nothing named in the buffer directory");
      }
      awaitFrame(host, peer, "a frame", f -> f.width() == 40 && f.height() == 30
          && f.pixel(39, 29) == TestPeer.syntheticBackground("about:blank"));
    }
  }

  @Test
  void framesThatOutgrowTheFileGetALargerOne() throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    try (StandaloneHost host = options().initialFrameBufferBytes(16 * 16 * 4).start()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", peer);
      awaitFrame(host, peer, "the first frame whole", f -> f.width() == 40 && f.height() == 30);
      assertTrue(browser.frameBufferBytes() >= 40 * 30 * 4, "grown before the first paint");
      peer.viewRect = new Rectangle(0, 0, 100, 70);
      browser.wasResized();
      awaitFrame(host, peer, "a larger frame", f -> f.width() == 100 && f.height() == 70
          && f.pixel(99, 69) == TestPeer.syntheticBackground("about:blank"));
      assertTrue(browser.frameBufferBytes() >= 100 * 70 * 4);
      assertEquals(0, browser.droppedFrames());
      try (var entries = Files.list(host.bufferDir())) {
        assertEquals(0, entries.count(), "the old files are gone, the new ones unnamed");
      }
    }
    // A size of the application's choosing stays as it is.
    try (StandaloneHost host = options().frameBufferBytes(16 * 16 * 4).start()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", new TestPeer(40, 30));
      pumpUntil(host, "a dropped frame", () -> browser.droppedFrames() > 0);
      assertEquals(16 * 16 * 4, browser.frameBufferBytes());
    }
  }

  /**
   * A host killed with its browser open leaves its buffer directory (its file names went already);
   * the next host removes it and the files of dead hosts in a shared directory, and keeps those of
   * hosts that still run.
   */
  @Test
  void theNextHostRemovesWhatAKilledHostLeft() throws Exception {
    Path tmp = Files.createDirectories(temp.resolve("tmp"));
    Path cef = Files.createDirectories(temp.resolve("killed-cef"));
    String classPath = location(HostThatDies.class) + File.pathSeparator
        + location(StandaloneHost.class);
    Process child = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java")
        .toString(), "-Djava.io.tmpdir=" + tmp, "-cp", classPath, HostThatDies.class.getName(),
        Waits.dist().toString(), cef.toString())
        .redirectError(ProcessBuilder.Redirect.INHERIT)
        .start();
    String ready;
    try (BufferedReader out = new BufferedReader(
        new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8))) {
      ready = out.readLine();
    }
    assertTrue(ready != null && ready.startsWith("ready "), "the host started: " + ready);
    Path bufferFile = Path.of(ready.substring("ready ".length()));
    assertFalse(Files.exists(bufferFile), "the file's name went when the program had it");
    child.destroyForcibly();
    assertTrue(child.waitFor(30, TimeUnit.SECONDS));
    Path left = bufferFile.getParent();
    assertTrue(Files.isDirectory(left), "the killed host's directory is left");

    // A shared buffer directory with files of a dead host, of this host and of a running one.
    Path shared = Files.createDirectories(temp.resolve("shared"));
    long dead = child.pid();
    long running = ProcessHandle.current().parent().orElseThrow().pid();
    Path deadFile = Files.createFile(shared.resolve("browser-1-h" + dead + "-1.bgra"));
    Path ownFile = Files.createFile(
        shared.resolve("browser-1-h" + ProcessHandle.current().pid() + "-2.bgra"));
    Path runningFile = Files.createFile(shared.resolve("browser-2-h" + running + "-3.bgra"));
    // A name older than the process now using its number: that number was used again.
    Path reusedFile = Files.createFile(shared.resolve("browser-3-h" + running + "-4.bgra"));
    Files.setLastModifiedTime(reusedFile, FileTime.from(Instant.EPOCH));
    Path otherFile = Files.createFile(shared.resolve("notes.bgra"));

    String savedTmp = System.getProperty("java.io.tmpdir");
    System.setProperty("java.io.tmpdir", tmp.toString());
    try (StandaloneHost host = options().bufferDir(shared).start()) {
      assertTrue(host.isAlive());
      assertFalse(Files.exists(left), "the dead host's directory");
      assertFalse(Files.exists(deadFile));
      assertFalse(Files.exists(reusedFile));
      for (Path kept : List.of(ownFile, runningFile, otherFile)) {
        assertTrue(Files.exists(kept), kept.toString());
      }
    } finally {
      System.setProperty("java.io.tmpdir", savedTmp);
    }
  }

  private static String location(Class<?> type) throws Exception {
    return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
  }
}
