package tarnwick.cef.files;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.DownloadItem;
import tarnwick.cef.FileDialogMode;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * File choosers and downloads on real pages through headless Chromium, the same checks in each
 * mode (the subclasses): one runtime per class, a fresh browser and target directory per test.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class FilePageChecks {
  private Path extractionDir;
  private Path work;
  private FileServer server;
  private CefRuntime runtime;
  private Browser browser;
  private FileListener listener;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-files-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    server = new FileServer();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (server != null) {
      server.close();
    }
    delete(extractionDir);
  }

  @BeforeEach
  void makeWorkDirectory() throws IOException {
    work = Files.createTempDirectory("tavrel-files-work-");
    listener = new FileListener();
  }

  @AfterEach
  void closeBrowser() throws IOException {
    if (browser != null) {
      browser.close();
      browser = null;
    }
    delete(work);
  }

  private static void delete(Path dir) throws IOException {
    if (dir == null) {
      return;
    }
    try (Stream<Path> paths = Files.walk(dir)) {
      for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
        Files.deleteIfExists(p);
      }
    }
  }

  private void open(String path, String title) {
    browser = runtime.createBrowser(server.url(path), new TestPeer(640, 480), listener);
    pumpUntil(runtime, "the page's title " + title, () -> listener.titles().contains(title));
  }

  private void click(int x, int y) {
    browser.sendMouseMoveEvent(x, y, false);
    browser.sendMouseClickEvent(x, y, false, 1);
    browser.sendMouseClickEvent(x, y, true, 1);
  }

  private Path file(String name, int size) throws IOException {
    byte[] bytes = new byte[size];
    for (int i = 0; i < size; i++) {
      bytes[i] = FileServer.byteAt(i);
    }
    return Files.write(work.resolve(name), bytes);
  }

  private List<String> filesIn(Path dir) throws IOException {
    try (Stream<Path> files = Files.list(dir)) {
      return files.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
    }
  }

  private DownloadItem awaitEnd(String what) {
    pumpUntil(runtime, what, () -> {
      DownloadItem last = listener.lastUpdate();
      return last != null && !last.isInProgress();
    });
    return listener.lastUpdate();
  }

  private static void assertServedBytes(Path file, int size) throws IOException {
    byte[] expected = new byte[size];
    for (int i = 0; i < size; i++) {
      expected[i] = FileServer.byteAt(i);
    }
    assertArrayEquals(expected, Files.readAllBytes(file), file.toString());
  }

  @Test
  void chosenFilesReachTheInputsAsChosen() throws IOException {
    Path one = file("one.txt", 5);
    Path b = file("b.bin", 3);
    Path c = file("c c.bin", 10);
    listener.choose = mode -> mode == FileDialogMode.OPEN_MULTIPLE ? List.of(b, c) : List.of(one);
    open("/upload", "upload");

    click(FileServer.ONE_X, FileServer.ONE_Y);
    pumpUntil(runtime, "the single input's change", () -> listener.titles().contains("one one.txt:5"));
    click(FileServer.MANY_X, FileServer.MANY_Y);
    pumpUntil(runtime, "the multiple input's change",
        () -> listener.titles().contains("many b.bin:3,c c.bin:10"));
    assertEquals(List.of("OPEN [.txt, image/*]", "OPEN_MULTIPLE []"), listener.dialogs());

    // A cancel leaves the input as it was: no change event.
    listener.choose = mode -> List.of();
    click(FileServer.ONE_X, FileServer.ONE_Y);
    pumpUntil(runtime, "the third chooser", () -> listener.dialogs().size() == 3);
    long later = System.nanoTime() + 500_000_000L;
    pumpUntil(runtime, "half a second", () -> System.nanoTime() > later);
    assertEquals(1, listener.titles().stream().filter(t -> t.startsWith("one ")).count());
  }

  @Test
  void aBlobAndAnAttachmentArriveByteForByte() throws IOException {
    Path targets = Files.createDirectory(work.resolve("targets"));
    listener.targetDir = targets;
    open("/downloads", "downloads");

    click(FileServer.BLOB_X, FileServer.BLOB_Y);
    DownloadItem blob = awaitEnd("the blob download");
    assertTrue(blob.isComplete(), blob.toString());
    assertEquals(FileServer.BLOB_SIZE, blob.receivedBytes());
    assertNotNull(blob.fullPath());
    assertEquals(targets, blob.fullPath().getParent());
    assertServedBytes(blob.fullPath(), FileServer.BLOB_SIZE);

    listener.clearUpdates();
    click(FileServer.ATTACHMENT_X, FileServer.ATTACHMENT_Y);
    DownloadItem attachment = awaitEnd("the attachment");
    assertTrue(attachment.isComplete(), attachment.toString());
    assertEquals(FileServer.ATTACHMENT_SIZE, attachment.receivedBytes());
    assertEquals(100, attachment.percentComplete());
    // The server suggested "..\..\evil/report.bin": the file stays among the targets.
    assertEquals(targets, attachment.fullPath().getParent());
    String name = attachment.fullPath().getFileName().toString();
    assertTrue(name.endsWith("report.bin") && !name.contains(".."), name);
    assertServedBytes(attachment.fullPath(), FileServer.ATTACHMENT_SIZE);
    assertEquals(List.of(name, blob.fullPath().getFileName().toString()).stream()
        .sorted().collect(Collectors.toList()), filesIn(targets));
  }

  @Test
  void aCancelledDownloadReportsProgressAndLeavesNothing() throws IOException {
    Path targets = Files.createDirectory(work.resolve("targets"));
    listener.targetDir = targets;
    listener.cancelWhenRunning = true;
    open("/downloads", "downloads");

    click(FileServer.SLOW_X, FileServer.SLOW_Y);
    DownloadItem end = awaitEnd("the cancelled download");
    assertTrue(end.isCanceled(), end.toString());
    assertFalse(end.isComplete());
    List<DownloadItem> updates = listener.updates();
    assertTrue(updates.stream().anyMatch(u -> u.isInProgress() && u.receivedBytes() > 0
        && u.receivedBytes() < FileServer.ATTACHMENT_SIZE), updates.toString());
    assertEquals(List.of(), filesIn(targets));
  }
}
