package tarnwick.cef.drags;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.DragData;
import tarnwick.cef.DragOperations;
import tarnwick.cef.testing.ChromiumDirectory;
import tarnwick.cef.testing.TestPeer;

/**
 * Drags between a real page (headless Chromium) and the application, the same checks in each mode
 * (the subclasses). The page writes what it got into its title.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealDragChecks {
  // A drop zone at 0,0 200x200 taking copies ("file <name> <size> <hex>", "text <text>", "uri
  // <uri-list>"); a draggable text at 300,0 100x50 ("dragend <effect>"); a button at 300,200
  // 100x50 ("clicked").
  static final String PAGE_HTML = "<!DOCTYPE html><html><head><meta charset=utf-8><style>"
      + "body{margin:0}#zone{position:absolute;left:0;top:0;width:200px;height:200px;"
      + "background:#f00}#src{position:absolute;left:300px;top:0;width:100px;height:50px}"
      + "#b{position:absolute;left:300px;top:200px;width:100px;height:50px}"
      + "</style></head><body><div id=zone></div><div id=src draggable=true>words</div>"
      + "<button id=b onclick=\"document.title='clicked'\">b</button><script>"
      + "const zone = document.getElementById('zone');"
      + "zone.addEventListener('dragenter', (e) => e.preventDefault());"
      + "zone.addEventListener('dragover', (e) => { e.preventDefault();"
      + "  e.dataTransfer.dropEffect = 'copy'; });"
      + "zone.addEventListener('drop', (e) => { e.preventDefault(); const t = e.dataTransfer;"
      + "  if (t.files.length) { const f = t.files[0]; const r = new FileReader();"
      + "    r.onload = () => { document.title = 'file ' + f.name + ' ' + f.size + ' '"
      + "      + [...new Uint8Array(r.result)].map((b) => b.toString(16).padStart(2, '0'))"
      + "      .join(''); }; r.readAsArrayBuffer(f);"
      + "  } else if (t.getData('text/uri-list')) { document.title = 'uri '"
      + "    + t.getData('text/uri-list'); } else { document.title = 'text '"
      + "    + t.getData('text/plain'); } });"
      + "const src = document.getElementById('src');"
      + "src.addEventListener('dragstart', (e) => {"
      + "  e.dataTransfer.setData('text/plain', 'dragged words');"
      + "  e.dataTransfer.effectAllowed = 'copy'; });"
      + "src.addEventListener('dragend', (e) => {"
      + "  document.title = 'dragend ' + e.dataTransfer.dropEffect; });"
      + "document.title = 'ready';"
      + "</script></body></html>";

  private Path extractionDir;
  private CefRuntime runtime;
  private String pageUrl;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    extractionDir = ChromiumDirectory.create("tavrel-drag-" + mode().name().toLowerCase() + "-");
    Path page = extractionDir.resolve("drag.html");
    Files.writeString(page, PAGE_HTML, StandardCharsets.UTF_8);
    pageUrl = page.toUri().toString();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    ChromiumDirectory.delete(extractionDir);
  }

  /** What the listener heard; the page's drags are run as {@link #runDrags} says. */
  static final class DragListener implements BrowserListener {
    volatile String title = "";
    volatile boolean runDrags;
    final List<Integer> cursors = new CopyOnWriteArrayList<>();
    final List<String> drags = new CopyOnWriteArrayList<>();

    @Override
    public void onTitleChange(Browser browser, String newTitle) {
      title = newTitle;
    }

    @Override
    public void onUpdateDragCursor(Browser browser, int operation) {
      cursors.add(operation);
    }

    @Override
    public boolean onStartDragging(Browser browser, DragData data, int allowedOps, int x, int y) {
      drags.add(data.fragmentText() + "|" + data.linkUrl() + "|" + allowedOps);
      return runDrags;
    }
  }

  private Browser open(DragListener listener) {
    Browser browser = runtime.createBrowser(pageUrl, new TestPeer(640, 480), listener);
    pumpUntil(runtime, "the page", () -> listener.title.equals("ready"));
    return browser;
  }

  private void dropOnZone(Browser browser, DragData data) {
    browser.dragTargetDragEnter(data, 250, 300, 0, DragOperations.COPY);
    browser.dragTargetDragOver(100, 100, 0, DragOperations.COPY);
    browser.dragTargetDrop(100, 100, 0);
  }

  @Test
  void filesTextAndLinksDroppedArriveInThePage() throws IOException {
    Path file = extractionDir.resolve("every byte.bin");
    byte[] bytes = new byte[256];
    StringBuilder hex = new StringBuilder();
    for (int i = 0; i < bytes.length; i++) {
      bytes[i] = (byte) (255 - i);
      hex.append(String.format("%02x", 255 - i));
    }
    Files.write(file, bytes);
    DragListener listener = new DragListener();
    try (Browser browser = open(listener)) {
      dropOnZone(browser, DragData.ofFiles(List.of(file)));
      pumpUntil(runtime, "the file read by the page",
          () -> listener.title.equals("file every byte.bin 256 " + hex));
      pumpUntil(runtime, "the page's answers", () -> listener.cursors.size() >= 2);
      assertEquals(List.of(DragOperations.NONE, DragOperations.COPY), listener.cursors,
          "outside the zone, then in it");

      dropOnZone(browser, DragData.ofText("dropped text"));
      pumpUntil(runtime, "the text", () -> listener.title.equals("text dropped text"));
      dropOnZone(browser, DragData.ofLink("https://example.test/a?b=1", "A"));
      pumpUntil(runtime, "the link", () -> listener.title.equals("uri https://example.test/a?b=1"));

      // A drop of nothing is refused and changes nothing; the page takes the next drop.
      assertThrows(IllegalArgumentException.class, () -> browser.dragTargetDragEnter(
          new DragData("", "title only", "", "", "", List.of()), 100, 100, 0,
          DragOperations.COPY));
      assertThrows(IllegalArgumentException.class,
          () -> DragData.ofFiles(List.of(Path.of("relative.txt"))));
      dropOnZone(browser, DragData.ofText("after"));
      pumpUntil(runtime, "the drop after", () -> listener.title.equals("text after"));
    }
  }

  private void dragTheText(Browser browser) {
    browser.sendMouseMoveEvent(350, 25, false);
    browser.sendMouseClickEvent(350, 25, false, 1);
    browser.sendMouseMoveEvent(355, 30, false);
    browser.sendMouseMoveEvent(370, 60, false);
    browser.sendMouseMoveEvent(390, 100, false);
  }

  @Test
  void thePagesDragIsOfferedAndEndsDeclinedOrRun() {
    DragListener listener = new DragListener();
    try (Browser browser = open(listener)) {
      dragTheText(browser);
      pumpUntil(runtime, "the drag offered", () -> !listener.drags.isEmpty());
      assertEquals("dragged words||" + DragOperations.COPY, listener.drags.get(0));
      pumpUntil(runtime, "the declined drag's end", () -> listener.title.equals("dragend none"));
      browser.sendMouseClickEvent(390, 100, true, 1);
      browser.sendMouseClickEvent(350, 225, false, 1);
      browser.sendMouseClickEvent(350, 225, true, 1);
      pumpUntil(runtime, "a click after it", () -> listener.title.equals("clicked"));

      // Run by the application and dropped on the page's own zone.
      listener.runDrags = true;
      dragTheText(browser);
      pumpUntil(runtime, "the second drag", () -> listener.drags.size() == 2);
      dropOnZone(browser, DragData.ofText("dragged words"));
      browser.dragSourceEndedAt(100, 100, DragOperations.COPY);
      browser.dragSourceSystemDragEnded();
      pumpUntil(runtime, "the run drag's end", () -> listener.title.equals("dragend copy"));
      browser.sendMouseClickEvent(100, 100, true, 1);

      // Run and cancelled by the application.
      dragTheText(browser);
      pumpUntil(runtime, "the third drag", () -> listener.drags.size() == 3);
      browser.dragSourceSystemDragEnded();
      pumpUntil(runtime, "the cancelled drag's end", () -> listener.title.equals("dragend none"));
      assertTrue(listener.drags.stream().allMatch(d -> d.startsWith("dragged words|")));
    }
  }
}
