package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.swing.BrowserComponentTest.onEdt;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.Rectangle;
import java.awt.event.InputMethodEvent;
import java.awt.font.TextHitInfo;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.text.AttributedString;
import java.util.Comparator;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.testing.Waits;

/**
 * Java's input methods through the component, without a display: synthetic InputMethodEvents, one
 * composing and one committing, reach a real page's field as a composition and a commit, and the
 * component's text location follows the composition the page reported.
 */
class BrowserComponentImeTest {
  // The field at (20,20) 400x40; the title tells the composition events seen and the value.
  static final String PAGE_HTML = "<!DOCTYPE html><html><head><meta charset=utf-8><style>"
      + "html,body{margin:0}"
      + "input{position:absolute;left:20px;top:20px;width:400px;height:40px;font:24px sans-serif;"
      + "margin:0;padding:4px;box-sizing:border-box}"
      + "</style></head><body><input id=f><script>"
      + "const f = document.getElementById('f'); let start = 0, end = 0;"
      + "function show() { document.title = 'start=' + start + ' end=' + end + ' value=' + f.value; }"
      + "f.addEventListener('compositionstart', () => { start++; show(); });"
      + "f.addEventListener('compositionend', () => { end++; show(); });"
      + "f.addEventListener('input', show);"
      + "show();"
      + "</script></body></html>";

  static void inputMethodText(BrowserComponent view, String text, int committed) {
    onEdt(() -> {
      view.dispatchEvent(new InputMethodEvent(view, InputMethodEvent.INPUT_METHOD_TEXT_CHANGED,
          new AttributedString(text).getIterator(), committed,
          TextHitInfo.leading(text.length()), null));
      return null;
    });
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void composedAndCommittedTextReachesThePage(CefRuntime.Mode mode) throws Exception {
    Path dist = Waits.dist();
    Path extractionDir = Files.createTempDirectory("tavrel-swing-ime-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    Path page = extractionDir.resolve("ime.html");
    Files.writeString(page, PAGE_HTML, StandardCharsets.UTF_8);
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      BrowserComponent view = onEdt(() -> {
        BrowserComponent v = new BrowserComponent(runtime, page.toUri().toString());
        v.setSize(640, 480);
        return v;
      });
      assertTrue(onEdt(() -> view.getInputMethodRequests() != null), "input method requests");
      pumpUntil(runtime, "the page's script", () -> onEdt(view::getTitle).startsWith("start=0"));
      view.onBrowser(b -> {
        b.setFocus(true);
        b.sendMouseMoveEvent(100, 40, false);
        b.sendMouseClickEvent(100, 40, false, 1);
        b.sendMouseClickEvent(100, 40, true, 1);
      });

      inputMethodText(view, "にほん", 0);
      pumpUntil(runtime, "the composition in the field",
          () -> onEdt(view::getTitle).equals("start=1 end=0 value=にほん"));
      pumpUntil(runtime, "the text location under the composition", () -> onEdt(
          () -> view.getInputMethodRequests().getTextLocation(null).width > 0));
      Rectangle at = onEdt(() -> view.getInputMethodRequests().getTextLocation(null));
      assertTrue(at.x >= 20 && at.x < 420 && at.y >= 20 && at.y + at.height <= 60, "at " + at);

      inputMethodText(view, "日本", 2);
      pumpUntil(runtime, "the committed text",
          () -> onEdt(view::getTitle).equals("start=1 end=1 value=日本"));
      onEdt(() -> {
        view.close();
        return null;
      });
    } finally {
      try (Stream<Path> paths = Files.walk(extractionDir)) {
        for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
          Files.deleteIfExists(p);
        }
      } catch (IOException e) {
        // best effort
      }
    }
  }
}
