package tarnwick.cef.standalone;

import static tarnwick.cef.testing.Waits.pumpUntil;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.Range;
import tarnwick.cef.Rectangle;
import tarnwick.cef.testing.RecordingListener;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/** Listener changes of a standalone browser against a fake program that can refuse subscriptions. */
class StandaloneListenerTest {
  @TempDir Path temp;

  /**
   * A program that answers everything with an empty body, except: "browser_subscribe_" is refused
   * while "fake_refuse" is on, "fake_title" with a browser id sends that browser a title event,
   * "fake_ime" with "id|range" a composition range event, and "fake_subscriptions" answers how many
   * subscriptions came.
   */
  private StandaloneHost startFakeProgram() throws Exception {
    return FakePrograms.start(temp, "refuse=0; subscriptions=0", List.of(), List.of(
        "fake_refuse) refuse=1; echo \">$id|\" ;;",
        "fake_accept) refuse=0; echo \">$id|\" ;;",
        "browser_subscribe_*)",
        "  subscriptions=$((subscriptions + 1))",
        "  if [ $refuse = 1 ]; then echo \">!$id|no handler registered for command\";",
        "  else echo \">$id|\"; fi ;;",
        "fake_title)",
        "  echo \">$id|\"",
        "  echo \":9$id|browser_onTitleChange_$payload|title of $payload\" ;;",
        "fake_ime)",
        "  echo \">$id|\"",
        "  echo \":9$id|browser_onImeCompositionRangeChanged_${payload%%\"|\"*}|${payload#*\"|\"}\" ;;",
        "fake_subscriptions) echo \">$id|$subscriptions\" ;;"));
  }

  @Test
  void aRefusedSubscriptionKeepsTheEarlierListener() throws Exception {
    try (StandaloneHost host = startFakeProgram()) {
      StandaloneBrowser subscribed = host.createBrowser("about:blank", new TestPeer(8, 8));
      StandaloneBrowser unsubscribed = host.createBrowser("about:blank", new TestPeer(8, 8));
      RecordingListener kept = new RecordingListener();
      RecordingListener refused = new RecordingListener();
      subscribed.setListener(kept);

      host.request("fake_refuse", "");
      // Removing the listener fails: it stays, and so does the program's subscription.
      assertThrows(StandaloneException.ErrorResponse.class, () -> subscribed.setListener(null));
      // Adding one fails: the browser stays without a listener.
      assertThrows(StandaloneException.ErrorResponse.class,
          () -> unsubscribed.setListener(refused));

      // Events are answered in order on one thread: once the second is delivered, the first was
      // handled too.
      host.request("fake_title", unsubscribed.id());
      host.request("fake_title", subscribed.id());
      pumpUntil(host, "the kept listener's event", () -> !kept.events().isEmpty());
      assertEquals(List.of("title title of " + subscribed.id()), kept.events());
      assertEquals(List.of(), refused.events());

      // The refused listener was not taken: setting it again subscribes (and now succeeds).
      host.request("fake_accept", "");
      unsubscribed.setListener(refused);
      host.request("fake_title", unsubscribed.id());
      pumpUntil(host, "the new listener's event", () -> !refused.events().isEmpty());
      assertEquals(List.of("title title of " + unsubscribed.id()), refused.events());
    }
  }

  @Test
  void aListenerSubscribesOnceAndAnOddCompositionRangeIsNone() throws Exception {
    try (StandaloneHost host = startFakeProgram()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", new TestPeer(8, 8));
      int before = Integer.parseInt(host.request("fake_subscriptions", ""));
      List<Range> ranges = new CopyOnWriteArrayList<>();
      browser.setListener(new BrowserListener() {
        @Override
        public void onImeCompositionRangeChanged(
            Browser b, Range selectedRange, List<Rectangle> characterBounds) {
          ranges.add(selectedRange);
        }
      });
      assertEquals(before + 1, Integer.parseInt(host.request("fake_subscriptions", "")));

      // Ranges the page reports that are none: the listener hears "no range", in order.
      for (String range : new String[] {"5,2", "-1,4", "-3,-3", "1,3"}) {
        host.request("fake_ime", browser.id() + "|" + range + "|0,0,4,4");
      }
      pumpUntil(host, "the four ranges", () -> ranges.size() == 4);
      assertEquals(List.of(Range.INVALID, Range.INVALID, Range.INVALID, new Range(1, 3)), ranges);
    }
  }
}
