package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.CompositionUnderline;
import tarnwick.cef.Range;
import tarnwick.cef.Rectangle;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Input-method composition on a real page through headless Chromium, the same checks in each mode
 * (the subclasses). The page writes what it saw into its title: composition events and the field's
 * value.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealImeChecks {
  // The field: (20,20) 400x40.
  static final String PAGE_HTML = "<!DOCTYPE html><html><head><meta charset=utf-8><style>"
      + "html,body{margin:0}"
      + "input{position:absolute;left:20px;top:20px;width:400px;height:40px;font:24px sans-serif;"
      + "margin:0;padding:4px;box-sizing:border-box}"
      + "</style></head><body><input id=f><script>"
      + "const f = document.getElementById('f'); const n = {start: 0, update: 0, end: 0};"
      + "function show() { document.title = 'start=' + n.start + ' update=' + n.update"
      + "  + ' end=' + n.end + ' value=' + f.value; }"
      + "f.addEventListener('compositionstart', () => { n.start++; show(); });"
      + "f.addEventListener('compositionupdate', () => { n.update++; show(); });"
      + "f.addEventListener('compositionend', () => { n.end++; show(); });"
      + "f.addEventListener('input', show);"
      + "show();"
      + "</script></body></html>";

  private Path extractionDir;
  private CefRuntime runtime;
  private String pageUrl;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-ime-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    Path page = extractionDir.resolve("ime.html");
    Files.writeString(page, PAGE_HTML, StandardCharsets.UTF_8);
    pageUrl = page.toUri().toString();
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    if (extractionDir != null) {
      try (Stream<Path> paths = Files.walk(extractionDir)) {
        for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
          Files.deleteIfExists(p);
        }
      }
    }
  }

  /** What the listener heard; written on the runtime thread, read there too (while pumping). */
  static final class ImeListener implements BrowserListener {
    volatile String title = "";
    volatile Range range;
    volatile List<Rectangle> bounds = List.of();

    @Override
    public void onTitleChange(Browser browser, String newTitle) {
      title = newTitle;
    }

    @Override
    public void onImeCompositionRangeChanged(
        Browser browser, Range selectedRange, List<Rectangle> characterBounds) {
      range = selectedRange;
      bounds = characterBounds;
    }
  }

  @Test
  void aCompositionIsShownCommittedAndCancelled() {
    TestPeer peer = new TestPeer(640, 480);
    ImeListener listener = new ImeListener();
    try (Browser browser = runtime.createBrowser(pageUrl, peer)) {
      browser.setListener(listener);
      pumpUntil(runtime, "browser ready", browser::isReady);
      pumpUntil(runtime, "the page's script", () -> listener.title.startsWith("start=0"));
      browser.setFocus(true);
      browser.sendMouseMoveEvent(100, 40, false);
      browser.sendMouseClickEvent(100, 40, false, 1);
      browser.sendMouseClickEvent(100, 40, true, 1);

      List<CompositionUnderline> underline =
          List.of(new CompositionUnderline(new Range(0, 3), 0xFF000000, 0, false));
      browser.imeSetComposition("にほん", underline, Range.INVALID, new Range(3, 3));
      pumpUntil(runtime, "the composition in the field", () -> listener.title.equals(
          "start=1 update=1 end=0 value=にほん"));
      pumpUntil(runtime, "the composition's bounds", () -> listener.bounds.size() == 3);
      assertEquals(new Range(0, 3), listener.range);
      int lastRight = 0;
      for (Rectangle r : listener.bounds) {
        assertTrue(r.x() >= 20 && r.x() + r.width() <= 420 && r.y() >= 20
            && r.y() + r.height() <= 60 && r.width() > 0 && r.height() > 0, "inside: " + r);
        assertTrue(r.x() >= lastRight - 1, "left to right: " + listener.bounds);
        lastRight = r.x() + r.width();
      }

      // The composition is underlined across its characters, the committed text is not.
      List<Rectangle> boxes = listener.bounds;
      int left = boxes.get(0).x() + 1;
      int right = lastRight - 1;
      int top = boxes.get(0).y();
      int bottom = top + boxes.get(0).height() - 1;
      pumpUntil(runtime, "the composition's underline",
          () -> underlined(peer.latest(), left, right, top, bottom));

      browser.imeCommitText("日本", Range.INVALID, 0);
      pumpUntil(runtime, "the committed text", () -> listener.title.endsWith("end=1 value=日本"));
      int committedRight = left + (right - left) * 2 / 3; // two characters of three
      pumpUntil(runtime, "no underline once committed",
          () -> !underlined(peer.latest(), left, committedRight, top, bottom));

      browser.imeSetComposition("か", underline, Range.INVALID, new Range(1, 1));
      pumpUntil(runtime, "a second composition", () -> listener.title.endsWith("value=日本か"));
      browser.imeCancelComposition();
      runtime.pumpUntil(() -> listener.title.endsWith(" value=日本"), Waits.WAIT);
      assertTrue(listener.title.startsWith("start=2 ") && listener.title.endsWith(" value=日本"),
          "after the cancel: " + listener.title);
    }
  }

  // Whether a row from top to bottom is dark from left to right without a gap: an underline (a
  // glyph's strokes leave gaps between characters).
  static boolean underlined(TestPeer.Frame frame, int left, int right, int top, int bottom) {
    if (frame == null) {
      return false;
    }
    for (int y = Math.max(top, 0); y <= bottom && y < frame.height(); y++) {
      boolean run = true;
      for (int x = left; x < right && run; x++) {
        int p = frame.pixel(x, y);
        run = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3 < 160;
      }
      if (run) {
        return true;
      }
    }
    return false;
  }
}
