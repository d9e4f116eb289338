package tarnwick.cef.standalone;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.ResourceResponse;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * A program that floods the host with requests while the application is busy: past their bounds the
 * requests are refused with answers, and the questions they carried answered, none left waiting.
 */
class HostFloodTest {
  static final int FLOOD = 1100;

  @TempDir Path temp;

  /**
   * A program that answers everything with an empty body, counts the host's refusals (error
   * answers and question answers that say "refused", 503 answers), and on "fake_flood" with
   * "command|n" sends n requests "command" with payload "i|f|x" (a query's), after a title event to
   * the browser "command" names, or, for "resource_open", n loads of https://app.localhost/x.
   */
  private StandaloneHost startFakeProgram() throws Exception {
    return FakePrograms.start(temp, "errors=0; answers=0; unavailable=0", List.of(
        "'>!'*refused*) errors=$((errors + 1)); continue ;;",
        "'>'*'|503|'*) unavailable=$((unavailable + 1)); continue ;;"), List.of(
        "browser_answer_*)",
        "  case \"$payload\" in *refused*) answers=$((answers + 1)) ;; esac",
        "  echo \">$id|\" ;;",
        "fake_counts) echo \">$id|$errors,$answers,$unavailable\" ;;",
        "fake_flood)",
        "  echo \">$id|\"",
        "  what=${payload%%\"|\"*}; n=${payload#*\"|\"}; i=0",
        "  if [ \"$what\" = resource_open ]; then",
        "    while [ $i -lt $n ]; do",
        "      echo \":$((100000 + i))|resource_open|$i|GET|https%3A//app.localhost/x||\"",
        "      i=$((i + 1)); done",
        "  else",
        "    echo \":99999|browser_onTitleChange_${what##*_}|busy\"",
        "    while [ $i -lt $n ]; do",
        "      echo \":$((100000 + i))|$what|$i|f|x\"; i=$((i + 1)); done",
        "  fi ;;"));
  }

  @Test
  void aFloodOfQuestionsIsRefusedPastTheBoundAndEachRefusedQueryAnswered() throws Exception {
    CountDownLatch busy = new CountDownLatch(1);
    try (StandaloneHost host = startFakeProgram()) {
      StandaloneBrowser browser = host.createBrowser("about:blank", new TestPeer(8, 8));
      browser.setListener(new BrowserListener() {
        @Override
        public void onTitleChange(Browser b, String title) {
          try {
            busy.await(); // the application's callback takes its time
          } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
          }
        }
      });
      host.request("fake_flood", "browser_onQuery_" + browser.id() + "|" + FLOOD);
      // Nobody pumps (the application's thread is busy): the title event and the queries up to
      // the bound wait, the rest is refused: with an error answer each, and each refused query
      // failed in the page.
      int refused = FLOOD - (ProgramRequests.MAX_QUEUED_REQUESTS - 1);
      String expected = refused + "," + refused + ",0";
      Waits.until("the refusals", () -> host.request("fake_counts", "").equals(expected));
      busy.countDown();
    } finally {
      busy.countDown();
    }
  }

  @Test
  void aFloodOfResourceLoadsIsAnswered503PastTheBound() throws Exception {
    CountDownLatch busy = new CountDownLatch(1);
    try (StandaloneHost host = startFakeProgram()) {
      host.registerResourceHandler("https", "app.localhost", request -> {
        busy.await();
        return ResourceResponse.of(200, "text/plain", new byte[] {'x'});
      });
      int threads = Thread.activeCount();
      host.request("fake_flood", "resource_open|" + FLOOD);
      int refused = FLOOD - ProgramResources.MAX_HANDLER_THREADS
          - ProgramResources.MAX_QUEUED_REQUESTS;
      Waits.until("the 503 answers",
          () -> host.request("fake_counts", "").equals("0,0," + refused));
      int grown = Thread.activeCount() - threads;
      assertEquals(true, grown <= ProgramResources.MAX_HANDLER_THREADS, "threads grew by " + grown);
      busy.countDown();
    } finally {
      busy.countDown();
    }
  }
}
