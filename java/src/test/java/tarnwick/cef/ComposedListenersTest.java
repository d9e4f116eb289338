package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Several listeners per browser, the one threading rule, the getters and the popup question asked
 * while the host waits, in both modes, on the synthetic engine (SyntheticEngine.h: titles from the
 * URL, "confirm:" and "open:" page scripts).
 */
class ComposedListenersTest {
  static final String FIRST = "https://example.test/first?title=First";
  static final String SECOND = "https://example.test/second?title=Second";

  @TempDir Path extractionDir;

  /** Records "name event" into a shared log and the threads its calls came on. */
  static final class Named implements BrowserListener {
    final String name;
    final List<String> log;
    final Set<Thread> threads = ConcurrentHashMap.newKeySet();
    volatile boolean takeDialogs;
    volatile JSDialogCallback dialog;

    Named(String name, List<String> log) {
      this.name = name;
      this.log = log;
    }

    private void add(String event) {
      threads.add(Thread.currentThread());
      log.add(name + " " + event);
    }

    @Override
    public void onAfterCreated(Browser browser) {
      add("created");
    }

    @Override
    public void onLoadEnd(Browser browser, int httpStatusCode) {
      add("loadEnd");
    }

    @Override
    public void onTitleChange(Browser browser, String title) {
      add("title " + title);
    }

    @Override
    public boolean onJSDialog(Browser browser, JSDialogType type, String originUrl,
        String message, String defaultPrompt, JSDialogCallback callback) {
      add("dialog " + message);
      if (!takeDialogs) {
        return false;
      }
      dialog = callback;
      callback.proceed(true, null);
      return true;
    }

    @Override
    public void onBeforeClose(Browser browser) {
      add("closed");
    }
  }

  private CefRuntime start(CefRuntime.Mode mode, CefRuntime.Pumping pumping) throws Exception {
    Files.createDirectories(extractionDir.resolve("locales"));
    return CefRuntimes.create(mode, extractionDir, pumping);
  }

  private static List<String> of(List<String> log, String name) {
    List<String> mine = new ArrayList<>();
    for (String entry : log) {
      if (entry.startsWith(name + " ")) {
        mine.add(entry.substring(name.length() + 1));
      }
    }
    return mine;
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void everyListenerHearsEveryEventInOrderAndAQuestionIsTheFirstTakersOnThePumpingThread(
      CefRuntime.Mode mode) throws Exception {
    List<String> log = new CopyOnWriteArrayList<>();
    Named a = new Named("A", log);
    Named b = new Named("B", log);
    Named c = new Named("C", log);
    b.takeDialogs = true;
    c.takeDialogs = true;
    try (CefRuntime runtime = start(mode, CefRuntime.Pumping.BY_CALLER)) {
      Browser browser = runtime.createBrowser(FIRST, new TestPeer(40, 30), a);
      browser.addListener(b);
      assertEquals(FIRST, browser.getURL(), "the creation URL before any event");
      // The loading state's own event comes after the load's end.
      pumpUntil(runtime, "the first load",
          () -> log.contains("B loadEnd") && !browser.isLoading());
      // The creation listener first, onAfterCreated before anything else, each event to both.
      assertEquals(List.of("created", "title First", "loadEnd"), of(log, "A"));
      assertEquals(List.of("created", "title First", "loadEnd"), of(log, "B"));
      assertTrue(log.indexOf("A loadEnd") < log.indexOf("B loadEnd"), log.toString());
      assertEquals("First", browser.getTitle());

      // A question: A declines, B takes it, C (added later) hears nothing of it.
      browser.addListener(c);
      browser.executeJavaScript("confirm:sure?");
      pumpUntil(runtime, "the confirm", () -> b.dialog != null);
      runtime.pumpUntil(() -> false, java.time.Duration.ofMillis(100));
      assertTrue(log.contains("A dialog sure?"));
      assertFalse(log.contains("C dialog sure?"), log.toString());

      // The getters follow a navigation and a back, from any thread.
      browser.loadURL(SECOND);
      pumpUntil(runtime, "the second page", () -> browser.getTitle().equals("Second")
          && browser.canGoBack() && !browser.isLoading());
      browser.goBack();
      // The title comes in an event of its own after the address and the history state, and the
      // load's end before the loading state's.
      pumpUntil(runtime, "back", () -> browser.getURL().equals(FIRST) && browser.canGoForward()
          && browser.getTitle().equals("First") && !browser.isLoading());
      AtomicReference<String> elsewhere = new AtomicReference<>();
      Thread reader = new Thread(() -> elsewhere.set(browser.getTitle() + " " + browser.canGoBack()));
      reader.start();
      reader.join();
      assertEquals("First false", elsewhere.get());

      // Removed, B hears nothing more; setListener replaces every listener.
      browser.removeListener(b);
      Named d = new Named("D", log);
      browser.setListener(d);
      browser.loadURL(SECOND);
      pumpUntil(runtime, "the load after setListener", () -> log.contains("D loadEnd"));
      assertEquals(3, of(log, "B").stream().filter(e -> e.equals("loadEnd")).count(),
          "B heard the first, second and back loads only: " + log);
      browser.close();
      assertTrue(log.contains("D closed"));
      assertFalse(log.contains("A closed"));

      // Every call came on the pumping thread, in both modes.
      for (Named listener : List.of(a, b, c, d)) {
        assertEquals(Set.of(Thread.currentThread()), listener.threads, listener.name);
      }
    }
  }

  /**
   * The questions of trust follow the same rule: the first listener that takes a permission
   * request owns it, the ones after it are not asked, and every call comes on the pumping thread.
   */
  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aQuestionOfTrustIsTheFirstTakersOnThePumpingThread(CefRuntime.Mode mode) throws Exception {
    List<String> log = new CopyOnWriteArrayList<>();
    Set<Thread> threads = ConcurrentHashMap.newKeySet();
    class Asked implements BrowserListener {
      final String name;
      final boolean takes;

      Asked(String name, boolean takes) {
        this.name = name;
        this.takes = takes;
      }

      @Override
      public void onTitleChange(Browser browser, String title) {
        log.add(name + " title " + title);
      }

      @Override
      public boolean onPermissionRequest(Browser browser, String origin,
          Set<Permission> permissions, PermissionCallback callback) {
        threads.add(Thread.currentThread());
        log.add(name + " asked " + permissions);
        if (takes) {
          callback.grant();
        }
        return takes;
      }
    }
    try (CefRuntime runtime = start(mode, CefRuntime.Pumping.BY_CALLER)) {
      Browser browser = runtime.createBrowser(
          "http://example.org/page", new TestPeer(40, 30), new Asked("A", false));
      browser.addListener(new Asked("B", true));
      browser.addListener(new Asked("C", true));
      pumpUntil(runtime, "ready", browser::isReady);
      browser.executeJavaScript("permission:256");
      pumpUntil(runtime, "the grant (" + log + ")",
          () -> log.contains("C title permission http://example.org accept"));
      assertTrue(log.contains("A asked [GEOLOCATION]"), log.toString());
      assertTrue(log.contains("B asked [GEOLOCATION]"), log.toString());
      assertFalse(log.contains("C asked [GEOLOCATION]"), log.toString());
      assertEquals(Set.of(Thread.currentThread()), threads);
      browser.close();
    }
  }

  /**
   * The page asks for a new window (out-of-process the program's UI thread waits for the answer)
   * and the listener, on the pumping thread, waits for an answer of its own before it answers: no
   * deadlock, and the popup's listener hears it from onAfterCreated on.
   */
  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aPopupAskedWhileTheHostWaitsForItsOwnAnswerDoesNotDeadlock(CefRuntime.Mode mode)
      throws Exception {
    List<String> log = new CopyOnWriteArrayList<>();
    Named popupListener = new Named("P", log);
    AtomicReference<String> readyInside = new AtomicReference<>();
    try (CefRuntime runtime = start(mode, CefRuntime.Pumping.BY_CALLER)) {
      BrowserListener opener = new BrowserListener() {
        @Override
        public PopupAction onBeforePopup(Browser browser, String targetUrl, String name,
            boolean gesture, PopupFeatures features) {
          // A call that waits for the program while the program waits for this answer.
          readyInside.set(browser.isReady() + " " + browser.getURL());
          return PopupAction.newBrowser(new TestPeer(20, 20), popupListener);
        }
      };
      Browser browser = runtime.createBrowser(FIRST, new TestPeer(40, 30), opener);
      pumpUntil(runtime, "ready", browser::isReady);
      browser.executeJavaScript("open:" + SECOND);
      pumpUntil(runtime, "the popup loaded", () -> log.contains("P loadEnd"));
      assertEquals("true " + FIRST, readyInside.get());
      assertEquals("P created", log.get(0));
      assertEquals(Set.of(Thread.currentThread()), popupListener.threads);
    }
  }

  /** A runtime that pumps on its own thread: no loop in the application, calls from any thread. */
  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void aRuntimeOnItsOwnThreadDeliversThereAndTakesCallsFromAnyThread(CefRuntime.Mode mode)
      throws Exception {
    List<String> log = new CopyOnWriteArrayList<>();
    Named a = new Named("A", log);
    CefRuntime runtime = start(mode, CefRuntime.Pumping.OWN_THREAD);
    try {
      Browser browser = runtime.createBrowser(FIRST, new TestPeer(40, 30), a);
      Waits.until("the first load without pumping", () -> log.contains("A loadEnd"));
      browser.loadURL(SECOND);
      Waits.until("the second page", () -> browser.getTitle().equals("Second"));
      assertEquals(1, a.threads.size());
      Thread pumping = a.threads.iterator().next();
      assertNotEquals(Thread.currentThread(), pumping);
      assertTrue(pumping.getName().startsWith("tavrel-runtime"), pumping.getName());
      // pumpUntil still works as a bounded wait on other threads.
      assertTrue(runtime.pumpUntil(() -> !browser.isLoading(), Waits.WAIT));
      browser.close();
      Waits.until("closed", () -> log.contains("A closed"));
    } finally {
      runtime.close();
    }
  }
}
