package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static tarnwick.cef.testing.Waits.awaitFrame;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.testing.RecordingListener;
import tarnwick.cef.testing.TestPeer;

/**
 * Page events, history and scripts through the common API in both modes, with the synthetic
 * engine's documented events (SyntheticEngine.h): title from the URL's "title" parameter, the
 * right half of the view a link, the lower left a text field, scripts and stops counted in the
 * data row.
 */
class PageEventsTest {
  static final int SCRIPTS = 31, STOP_LOADS = 32, HISTORY_INDEX = 33;
  static final String FIRST = "https://example.test/first?title=First%20%F0%9F%98%80";
  static final String SECOND = "https://example.test/second";

  @TempDir Path extractionDir;

  private CefRuntime start(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    return CefRuntimes.create(mode, extractionDir);
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aListenerFromCreationHearsLoadsHistoryTitleAddressAndCursor(CefRuntime.Mode mode)
      throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    RecordingListener listener = new RecordingListener();
    try (CefRuntime runtime = start(mode)) {
      Browser browser = runtime.createBrowser(FIRST, peer, listener);
      listener.await(runtime, "loading f,f,f");
      assertEquals(List.of("loading t,f,f", "address " + FIRST, "loadStart",
                       "title First \uD83D\uDE00", "loadEnd 200", "loading f,f,f"),
          listener.take());
      assertSame(browser, listener.lastBrowser());

      browser.loadURL(SECOND);
      listener.await(runtime, "loading f,t,f");
      listener.take();
      browser.loadURL("no scheme");
      // The failed load ends with its loading state, after the error: what goBack brings must
      // not be mixed with it.
      listener.await(runtime, "loadError -300 net::ERR_INVALID_URL no scheme");
      listener.await(runtime, "loading f,t,f");
      listener.take();

      browser.goBack();
      listener.await(runtime, "loading f,t,t");
      assertEquals(List.of("loading t,t,t", "address " + SECOND, "loadStart", "title " + SECOND,
                       "loadEnd 200", "loading f,t,t"),
          listener.take());
      browser.goForward();
      listener.await(runtime, "loading f,t,f");
      listener.take();

      browser.sendMouseMoveEvent(30, 2, false);
      listener.await(runtime, "cursor HAND");
      browser.sendMouseMoveEvent(2, 25, false);
      listener.await(runtime, "cursor IBEAM");

      // Script text with line breaks and "|" must cross the protocol whole; the synthetic engine
      // counts the scripts and stops that reached it.
      browser.executeJavaScript("document.title = 'a|b';\nvar x = '%41';");
      browser.executeJavaScript("1", "file:///script.js", 40);
      browser.stopLoad();
      awaitFrame(runtime, peer, "scripts and a stop counted",
          f -> f.slot(SCRIPTS) == 2 && f.slot(STOP_LOADS) == 1 && f.slot(HISTORY_INDEX) == 2);

      // Removed, the listener hears nothing more; a new one hears what comes next.
      browser.setListener(null);
      browser.loadURL(FIRST);
      awaitFrame(runtime, peer, "the next load", f -> f.slot(HISTORY_INDEX) == 3);
      RecordingListener next = new RecordingListener();
      browser.setListener(next);
      browser.goBack();
      next.await(runtime, "loading f,t,t");
      assertEquals(List.of("cursor HAND", "cursor IBEAM"), listener.take());
      // Back from the fourth entry is the failed third one.
      assertEquals(List.of("loading t,t,t", "address no scheme",
                       "loadError -300 net::ERR_INVALID_URL no scheme", "loading f,t,t"),
          next.take());

      browser.close();
      assertThrows(IllegalStateException.class, () -> browser.setListener(null));
      assertThrows(IllegalStateException.class, browser::goBack);
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aThrowingListenerDoesNotStopTheEventsOrTheFrames(CefRuntime.Mode mode) throws Exception {
    TestPeer peer = new TestPeer(40, 30);
    RecordingListener recorder = new RecordingListener();
    BrowserListener throwing = new BrowserListener() {
      @Override
      public void onTitleChange(Browser browser, String title) {
        recorder.onTitleChange(browser, title);
        throw new IllegalStateException("listener refuses " + title);
      }

      @Override
      public void onLoadEnd(Browser browser, int httpStatusCode) {
        recorder.onLoadEnd(browser, httpStatusCode);
      }
    };
    try (CefRuntime runtime = start(mode)) {
      Browser browser = runtime.createBrowser("about:blank?title=one", peer);
      awaitFrame(runtime, peer, "the first page", f -> true);
      browser.setListener(throwing);
      browser.loadURL("about:blank?title=two");
      recorder.await(runtime, "loadEnd 200");
      browser.loadURL("about:blank?title=three");
      recorder.await(runtime, "title three");
      awaitFrame(runtime, peer, "the third page painted",
          f -> f.pixel(20, 20) == TestPeer.syntheticBackground("about:blank?title=three"));
      assertEquals(List.of("title two", "loadEnd 200", "title three", "loadEnd 200"),
          recorder.events().subList(0, 4));
    }
  }
}
