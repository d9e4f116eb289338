package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The native events sink called directly (no browser): which peer methods it finds and calls. */
class PageEventPeerTest {
  // Characters outside the BMP and a NUL must survive the trip.
  static final String TEXT = "Titel \uD83D\uDE00 \u0000 end";

  /** A peer with every event method; records the calls. */
  static class AllEvents implements PageEventPeer {
    final List<String> calls = new ArrayList<>();

    @Override
    public void onLoadStart() {
      calls.add("loadStart");
    }

    @Override
    public void onLoadEnd(int httpStatusCode) {
      calls.add("loadEnd " + httpStatusCode);
    }

    @Override
    public void onLoadError(int errorCode, String errorText, String failedUrl) {
      calls.add("loadError " + errorCode + " " + errorText + " " + failedUrl);
    }

    @Override
    public void onLoadingStateChange(boolean isLoading, boolean canGoBack, boolean canGoForward) {
      calls.add("loading " + isLoading + " " + canGoBack + " " + canGoForward);
    }

    @Override
    public void onTitleChange(String title) {
      calls.add("title " + title);
    }

    @Override
    public void onAddressChange(String url) {
      calls.add("address " + url);
    }

    @Override
    public void onCursorChange(int cefCursorType) {
      calls.add("cursor " + cefCursorType);
    }
  }

  /** Only two event methods, one with a signature the native side does not look for. */
  static class SomeEvents {
    final List<String> calls = new ArrayList<>();

    public void onTitleChange(String title) {
      calls.add("title " + title);
      throw new IllegalStateException("title refused");
    }

    public void onLoadEnd(long httpStatusCode) {
      calls.add("wrong loadEnd");
    }
  }

  @BeforeEach
  void clearLog() {
    RenderHandlerProbe.takeLog();
  }

  // The log lines above the verbose level.
  private static List<String> log() {
    return Arrays.stream(RenderHandlerProbe.takeLog())
        .filter(line -> !line.startsWith("VERBOSE"))
        .collect(Collectors.toList());
  }

  @Test
  void everyEventReachesAPeerWithTheMethodsWithItsValues() {
    AllEvents peer = new AllEvents();
    long sink = PageEventsProbe.create(peer);
    assertTrue(sink != 0);
    PageEventsProbe.fireAll(sink, TEXT);
    PageEventsProbe.release(sink);
    assertEquals(List.of("loading true false true", "address " + TEXT, "loadStart",
                     "title " + TEXT, "loadEnd 404",
                     "loadError -105 net::ERR_NAME_NOT_RESOLVED " + TEXT, "cursor 3"),
        peer.calls);
    assertEquals(List.of(), log());
  }

  @Test
  void missingMethodsAreNotCalledAndCostNoLogLine() {
    // No event method at all: no sink, so the browser gets none.
    assertEquals(0, PageEventsProbe.create(new Object()));
    assertEquals(0, PageEventsProbe.create(new RecordingPeer(8, 8)));
    assertEquals(List.of(), log());

    SomeEvents peer = new SomeEvents();
    long sink = PageEventsProbe.create(peer);
    assertTrue(sink != 0);
    assertEquals(List.of(), log());
    PageEventsProbe.fireAll(sink, "t");
    PageEventsProbe.fireAll(sink, "u");
    PageEventsProbe.release(sink);
    // The throwing method is logged each time and the next event still comes.
    assertEquals(List.of("title t", "title u"), peer.calls);
    List<String> lines = log();
    assertEquals(2, lines.size(), lines.toString());
    for (String line : lines) {
      assertTrue(line.startsWith("WARNING ") && line.contains("onTitleChange")
              && line.contains("title refused"), line);
    }
  }
}
