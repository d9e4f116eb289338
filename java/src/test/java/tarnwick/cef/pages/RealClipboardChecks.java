package tarnwick.cef.pages;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.testing.PageServer;
import tarnwick.cef.testing.RecordingListener;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * The desktop's clipboard from a real page through headless Chromium, the same checks in each
 * mode (the subclasses): what the page copies another X client (xclip) reads from CLIPBOARD, and
 * what that client puts there Ctrl+V pastes into the page. Runs under an X server (CTest starts
 * the classes under xvfb-run, see java/standalone.cmake).
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class RealClipboardChecks {
  private Path extractionDir;
  private PageServer server;
  private CefRuntime runtime;
  private int probes;

  abstract CefRuntime.Mode mode();

  @BeforeAll
  void startRuntime() throws Exception {
    assertNotNull(System.getenv("DISPLAY"), "needs an X display (run under xvfb-run)");
    Path dist = Waits.dist();
    extractionDir =
        Files.createTempDirectory("tavrel-clipboard-" + mode().name().toLowerCase() + "-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    server = new PageServer();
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
    if (extractionDir != null) {
      try (Stream<Path> paths = Files.walk(extractionDir)) {
        for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
          Files.deleteIfExists(p);
        }
      }
    }
  }

  @Test
  void copiesReachOtherApplicationsAndTheirTextIsPasted() throws Exception {
    RecordingListener listener = RecordingListener.withMouse();
    Browser browser =
        runtime.createBrowser(server.url("/mouse"), new TestPeer(640, 480), listener);
    try {
      Waits.pumpUntil(runtime, "browser ready", browser::isReady);
      listener.await(runtime, "title Mouse");
      browser.setFocus(true);

      // Ctrl+C on the page's selected text.
      probe(browser, listener, "(() => { const range = document.createRange();"
          + " range.selectNodeContents(document.getElementById('text'));"
          + " getSelection().removeAllRanges(); getSelection().addRange(range);"
          + " return getSelection().toString(); })()");
      pressCtrl(browser, 'C');
      awaitXclip(PageServer.MOUSE_TEXT);

      // Browser.cut() of a field's selection.
      probe(browser, listener, "(() => { const f = document.getElementById('field'); f.focus();"
          + " f.value = 'keep this'; f.setSelectionRange(5, 9); return f.value; })()");
      browser.cut();
      awaitXclip("this");

      // Another application's text, pasted by Ctrl+V at the end of the field.
      String other = "from another application \u2713";
      xclip(other, "-selection", "clipboard", "-i");
      probe(browser, listener, "(() => { const f = document.getElementById('field');"
          + " f.setSelectionRange(f.value.length, f.value.length); return f.value; })()");
      pressCtrl(browser, 'V');
      awaitProbe(browser, listener, "document.getElementById('field').value", "keep " + other);
    } finally {
      browser.close();
    }
  }

  // ---- Helpers ----

  private static void pressCtrl(Browser browser, char letter) {
    browser.sendKeyEvent(KeyEvent.keyDown(letter, KeyEvent.CONTROL_DOWN));
    browser.sendKeyEvent(KeyEvent.typed((char) (letter - 'A' + 1), KeyEvent.CONTROL_DOWN));
    browser.sendKeyEvent(KeyEvent.keyUp(letter, KeyEvent.CONTROL_DOWN));
  }

  // Polls xclip (pumping between reads) until it reads `expected` from CLIPBOARD.
  private void awaitXclip(String expected) throws Exception {
    long deadline = System.nanoTime() + Waits.WAIT.toNanos();
    String read = xclip(null, "-selection", "clipboard", "-o", "-t", "UTF8_STRING");
    while (!expected.equals(read)) {
      if (System.nanoTime() > deadline) {
        fail("xclip read \"" + read + "\" from CLIPBOARD, not \"" + expected + "\"");
      }
      runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(100));
      read = xclip(null, "-selection", "clipboard", "-o", "-t", "UTF8_STRING");
    }
  }

  // Runs xclip with `input` (UTF-8) on its standard input; its output, or null when it failed.
  private static String xclip(String input, String... args) throws Exception {
    String[] command = new String[args.length + 1];
    command[0] = "xclip";
    System.arraycopy(args, 0, command, 1, args.length);
    // xclip -i stays in the background serving the selection: its output is not waited for.
    Process process = new ProcessBuilder(command)
        .redirectError(ProcessBuilder.Redirect.DISCARD)
        .redirectOutput(input == null ? ProcessBuilder.Redirect.PIPE
                                      : ProcessBuilder.Redirect.DISCARD)
        .start();
    try (OutputStream stdin = process.getOutputStream()) {
      if (input != null) {
        stdin.write(input.getBytes(StandardCharsets.UTF_8));
      }
    }
    String output = null;
    if (input == null) {
      ByteArrayOutputStream bytes = new ByteArrayOutputStream();
      try (InputStream stdout = process.getInputStream()) {
        stdout.transferTo(bytes);
      }
      output = bytes.toString(StandardCharsets.UTF_8);
    }
    if (!process.waitFor(10, TimeUnit.SECONDS)) {
      process.destroyForcibly();
      fail("xclip did not end");
    }
    return process.exitValue() == 0 ? output : null;
  }

  // Evaluates `expression` in the page and reads its value back through the title.
  private String probe(Browser browser, RecordingListener listener, String expression) {
    String tag = "title probe" + (++probes) + ":";
    browser.executeJavaScript("document.title = 'probe" + probes + ":' + (" + expression + ");");
    String event = listener.await(runtime, expression, e -> e.startsWith(tag));
    return event.substring(tag.length());
  }

  private void awaitProbe(
      Browser browser, RecordingListener listener, String expression, String expected) {
    long deadline = System.nanoTime() + Waits.WAIT.toNanos();
    String value = probe(browser, listener, expression);
    while (!expected.equals(value)) {
      if (System.nanoTime() > deadline) {
        assertEquals(expected, value, expression);
      }
      runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(100));
      value = probe(browser, listener, expression);
    }
  }
}
