package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Base64;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.ExecutionException;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.testing.TestPeer;

/**
 * Controls of a whole browser in both modes with the synthetic engine, whose DevTools agent
 * answers deterministically (engine/SyntheticDevTools.h of the stand-in).
 */
class BrowserControlsTest {
  @TempDir Path extractionDir;

  private CefRuntime start(CefRuntime.Mode mode) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    return CefRuntimes.create(mode, extractionDir);
  }

  /** Pumps until {@code future} is done, then gives its outcome. */
  static String await(CefRuntime runtime, CompletableFuture<String> future) throws Exception {
    pumpUntil(runtime, "the DevTools answer", future::isDone);
    return future.get();
  }

  static DevToolsException failure(CefRuntime runtime, CompletableFuture<String> future) {
    pumpUntil(runtime, "the DevTools answer", future::isDone);
    ExecutionException e = assertThrows(ExecutionException.class, future::get);
    return assertInstanceOf(DevToolsException.class, e.getCause());
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void devToolsAnswersWholeFailsClearlyAndSendsEventsToListeners(CefRuntime.Mode mode)
      throws Exception {
    try (CefRuntime runtime = start(mode)) {
      TestPeer peer = new TestPeer(1280, 720);
      Browser browser = runtime.createBrowser("https://example.test/a", peer);
      pumpUntil(runtime, "browser ready", browser::isReady);

      String six = await(runtime,
          browser.executeDevToolsMethod("Runtime.evaluate", "{\"expression\":\"6*7\"}"));
      assertEquals("{\"result\":{\"type\":\"number\",\"value\":42,\"description\":\"42\"}}", six);

      // 1280 x 720 x 4 bytes as base64: about 4.9 MB, several protocol lines out of process.
      String shot = await(runtime, browser.executeDevToolsMethod("Page.captureScreenshot", null));
      byte[] bytes = Base64.getDecoder().decode(
          shot.substring("{\"data\":\"".length(), shot.length() - "\"}".length()));
      assertEquals(1280 * 720 * 4, bytes.length);
      for (int i = 0; i < bytes.length; i += 9973) {
        assertEquals(i % 251, bytes[i] & 0xFF, "byte " + i);
      }

      DevToolsException unknown =
          failure(runtime, browser.executeDevToolsMethod("Nope.never", "{}"));
      assertEquals(-32601, unknown.code());
      assertTrue(unknown.getMessage().contains("'Nope.never' wasn't found"), unknown.getMessage());

      for (String bad : new String[] {"Page enable", "", "A.b%0a"}) {
        assertThrows(IllegalArgumentException.class,
            () -> browser.executeDevToolsMethod(bad, "{}"), bad);
      }
      for (String bad : new String[] {"[1]", "{", "{\"a\":1}\n{}"}) {
        assertThrows(IllegalArgumentException.class,
            () -> browser.executeDevToolsMethod("Page.enable", bad), bad);
      }

      List<String> first = new CopyOnWriteArrayList<>();
      List<String> second = new CopyOnWriteArrayList<>();
      Registration one = browser.addDevToolsEventListener(
          (b, method, params) -> first.add(method + " " + params));
      Registration two = browser.addDevToolsEventListener(
          (b, method, params) -> second.add(method));
      await(runtime, browser.executeDevToolsMethod("Page.enable", ""));
      browser.loadURL("https://example.test/b%25");
      pumpUntil(runtime, "the navigation event", () -> first.size() == 1 && second.size() == 1);
      assertEquals("Page.frameNavigated {\"frame\":{\"id\":\"main\","
          + "\"url\":\"https://example.test/b%25\"}}", first.get(0));

      one.close();
      one.close();
      browser.loadURL("https://example.test/c");
      pumpUntil(runtime, "the second navigation event", () -> second.size() == 2);
      two.close();
      browser.loadURL("https://example.test/d");
      await(runtime, browser.executeDevToolsMethod("Browser.getVersion", null));
      assertEquals(1, first.size(), "a removed listener hears nothing");
      assertEquals(2, second.size());

      CompletableFuture<String> late = browser.executeDevToolsMethod("Browser.getVersion", null);
      browser.close();
      pumpUntil(runtime, "the call ended", late::isDone);
    }
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void zoomAndFindReachTheEngine(CefRuntime.Mode mode) throws Exception {
    try (CefRuntime runtime = start(mode)) {
      List<String> found = new CopyOnWriteArrayList<>();
      Browser browser = runtime.createBrowser("https://example.test/a", new TestPeer(1200, 600),
          new BrowserListener() {
            @Override
            public void onFindResult(Browser b, int identifier, int count, Rectangle rect,
                int ordinal, boolean finalUpdate) {
              found.add(identifier + ":" + count + "," + ordinal + "," + rect.x() + ","
                  + finalUpdate);
            }
          });
      pumpUntil(runtime, "browser ready", browser::isReady);

      String expression = "{\"expression\":\"innerWidth\"}";
      assertTrue(await(runtime, browser.executeDevToolsMethod("Runtime.evaluate", expression))
          .contains("\"value\":1200,"));
      browser.setZoomLevel(1);
      assertEquals(1.0, browser.getZoomLevel());
      assertTrue(await(runtime, browser.executeDevToolsMethod("Runtime.evaluate", expression))
          .contains("\"value\":1000,"));
      for (double bad : new double[] {Double.NaN, Double.POSITIVE_INFINITY, 9, -8}) {
        assertThrows(IllegalArgumentException.class, () -> browser.setZoomLevel(bad), "" + bad);
      }
      assertEquals(1.0, browser.getZoomLevel(), "a refused level changes nothing");

      // "https://example.test/a" holds "e" three times (synthetic find searches the URL).
      browser.find("E", true, false, false);
      pumpUntil(runtime, "the first result", () -> found.size() == 1);
      browser.find("E", true, false, true);
      browser.find("E", false, false, true);
      browser.find("E", false, false, true);
      browser.find("E", true, true, false);
      pumpUntil(runtime, "every result", () -> found.size() == 5);
      assertEquals(List.of("1:3,1,10,true", "2:3,2,20,true", "3:3,1,10,true", "4:3,3,30,true",
          "5:0,0,0,true"), found);
      browser.stopFinding(true);
      browser.close();
    }
  }
}
