package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.FileDialogCallback;
import tarnwick.cef.FileDialogMode;
import tarnwick.cef.MenuItem;
import tarnwick.cef.MouseButton;
import tarnwick.cef.PopupAction;
import tarnwick.cef.testing.ExtractionDirs;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Page text of a megabyte on every way it leaves a real page through headless Chromium, in each
 * mode (the subclasses): a tooltip, a context menu's selection, a popup's URL and a file chooser's
 * accept list reach the listener cut to the event cap and marked, and the runtime's log holds no
 * more than its own cap of any of them.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealPageTextChecks {
  /** Bytes of page text in an event before the cut marker (native-shared's PageText.h). */
  private static final int EVENT_CAP = 64 * 1024;
  /** Bytes of page text in a log line before the cut marker. */
  private static final int LOG_CAP = 300;
  /** The page's text: a megabyte of one letter that nothing else in the log repeats. */
  private static final int BIG = 1 << 20;
  private static final String POPUP_PREFIX = "https://example.test/p?";
  /** The accept list: extensions ".q0", ".q1", ... ";" joined, a megabyte together. */
  private static final int ACCEPT_ENTRIES = 110_000;

  private static final String PAGE = "<!DOCTYPE html><html><head><title>Text</title><style>"
      + "body{margin:0} div,input{position:absolute;left:0;width:200px;height:40px;"
      + "overflow:hidden;font-size:20px}"
      + "#tip{top:0;background:#f00} #sel{top:60px} #file{top:120px}</style></head><body>"
      + "<div id=tip></div><div id=sel></div><input id=file type=file><script>"
      + "const big = 'q'.repeat(" + BIG + ");"
      + "document.getElementById('tip').title = big;"
      + "document.getElementById('sel').textContent = big;"
      + "document.getElementById('file').accept = Array.from({length: " + ACCEPT_ENTRIES
      + "}, (_, i) => '.q' + i).join(',');"
      + "</script></body></html>";

  private Path extractionDir;
  private CefRuntime runtime;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    extractionDir = ExtractionDirs.chromium("tavrel-text-" + mode().name().toLowerCase() + "-");
    Files.writeString(extractionDir.resolve("text.html"), PAGE, StandardCharsets.UTF_8);
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stopRuntime() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    ExtractionDirs.delete(extractionDir);
  }

  /** What the listener heard of one piece of page text. */
  private static final class Heard implements BrowserListener {
    final AtomicReference<String> tooltip = new AtomicReference<>();
    final AtomicReference<String> selection = new AtomicReference<>();
    final AtomicReference<String> popupUrl = new AtomicReference<>();
    final AtomicReference<List<String>> accept = new AtomicReference<>();
    volatile String title = "";

    @Override
    public void onTitleChange(Browser browser, String text) {
      title = text;
    }

    @Override
    public void onTooltip(Browser browser, String text) {
      if (!text.isEmpty()) {
        tooltip.set(text);
      }
    }

    @Override
    public boolean onContextMenu(Browser browser, ContextMenuParams params, List<MenuItem> items,
        ContextMenuCallback callback) {
      selection.set(params.selectionText());
      callback.cancel();
      return true;
    }

    @Override
    public PopupAction onBeforePopup(
        Browser browser, String targetUrl, String targetFrameName, boolean userGesture) {
      popupUrl.set(targetUrl);
      return null;
    }

    @Override
    public boolean onFileDialog(Browser browser, FileDialogMode mode, String title,
        String defaultFilePath, List<String> acceptFilters, FileDialogCallback callback) {
      accept.set(acceptFilters);
      callback.cancel();
      return true;
    }
  }

  /** One way out of the page: what makes the page send it, and where the listener keeps it. */
  private record Case(String name, Consumer<Browser> provoke,
      java.util.function.Function<Heard, AtomicReference<String>> heard) {}

  @Test
  void aMegabyteOfPageTextReachesTheListenerCutAndMarkedAndTheLogCapped() throws IOException {
    Heard heard = new Heard();
    Browser browser = runtime.createBrowser(
        extractionDir.resolve("text.html").toUri().toString(), new TestPeer(320, 240), heard);
    Waits.pumpUntil(runtime, "the page's title", () -> heard.title.equals("Text"));

    String letters = "q".repeat(EVENT_CAP);
    String cutBig = letters + "... (cut, " + BIG + " bytes)";
    String popupUrl = POPUP_PREFIX + "q".repeat(BIG);
    List<Case> cases = List.of(
        new Case("tooltip", b -> b.sendMouseMoveEvent(50, 20, false), h -> h.tooltip),
        new Case("selection", b -> {
          b.executeJavaScript("const range = document.createRange();"
              + " range.selectNodeContents(document.getElementById('sel'));"
              + " getSelection().removeAllRanges(); getSelection().addRange(range);");
          // Script and mouse input take different ways into the page: the click waits until
          // the selection is there.
          String length = "0";
          for (int tries = 0; tries < 50 && "0".equals(length); ++tries) {
            var answer = b.evaluateJavaScript("getSelection().toString().length");
            Waits.pumpUntil(runtime, "the selection's length", answer::isDone);
            length = answer.getNow("0");
          }
          b.sendMouseMoveEvent(50, 80, false);
          b.sendMouseClickEvent(50, 80, MouseButton.RIGHT, false, 1, 0);
          b.sendMouseClickEvent(50, 80, MouseButton.RIGHT, true, 1, 0);
        }, h -> h.selection),
        new Case("popup URL",
            b -> b.executeJavaScript("window.open('" + POPUP_PREFIX + "' + 'q'.repeat(" + BIG
                + "));"),
            h -> h.popupUrl));
    List<String> expected = List.of(cutBig, cutBig,
        popupUrl.substring(0, EVENT_CAP) + "... (cut, " + popupUrl.length() + " bytes)");
    List<String> failures = new ArrayList<>();
    for (int i = 0; i < cases.size(); ++i) {
      Case c = cases.get(i);
      c.provoke().accept(browser);
      AtomicReference<String> got = c.heard().apply(heard);
      if (!runtime.pumpUntil(() -> got.get() != null, Waits.WAIT)) {
        failures.add(c.name() + ": never heard");
      } else if (!got.get().equals(expected.get(i))) {
        String text = got.get();
        failures.add(c.name() + ": " + text.length() + " chars ending \""
            + text.substring(Math.max(0, text.length() - 40)) + "\"");
      }
    }

    // The accept list: whole entries while they fit, the one that does not cut and marked, the
    // rest left out.
    browser.sendMouseClickEvent(50, 140, MouseButton.LEFT, false, 1, 0);
    browser.sendMouseClickEvent(50, 140, MouseButton.LEFT, true, 1, 0);
    if (!runtime.pumpUntil(() -> heard.accept.get() != null, Waits.WAIT)) {
      failures.add("accept list: never heard");
    } else {
      List<String> accept = heard.accept.get();
      int bytes = accept.stream().mapToInt(String::length).sum();
      String last = accept.get(accept.size() - 1);
      if (bytes > EVENT_CAP + 40 || !last.matches("[.q0-9]*\\.\\.\\. \\(cut, \\d+ bytes\\)")
          || !accept.get(0).equals(".q0")) {
        failures.add("accept list: " + accept.size() + " entries, " + bytes + " chars, last \""
            + last + "\"");
      }
    }
    browser.close();
    assertEquals(List.of(), failures);

    // No log line holds more of the page's text than the log's cap.
    Pattern tooMuch = Pattern.compile("q{" + (LOG_CAP + 1) + ",}");
    List<String> long_ = new ArrayList<>();
    try (Stream<String> lines = Files.lines(extractionDir.resolve("debug.log"),
             StandardCharsets.ISO_8859_1)) {
      lines.filter(line -> tooMuch.matcher(line).find())
          .forEach(line -> long_.add(line.length() + " chars: " + line.substring(0, 120)));
    }
    assertTrue(long_.isEmpty(), String.join("\n", long_));
  }
}
