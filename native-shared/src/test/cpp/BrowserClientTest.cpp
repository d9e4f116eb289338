// BrowserClient with the runtime's windowless browsers (synthetic engine): creation, loads and their
// log lines, input and keys in the frames, release, and calls from another thread.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClient.h"
#include "BrowserClientFixture.h"
#include "include/cef_browser.h"

namespace tavrel {
namespace {

using namespace clienttest;

// createBrowser only requests the browser. Readiness, the first paint and the creation log lines
// all arrive later, while the fixture pumps the message loop, so isReady is still false right
// after the call.
TEST_F(BrowserClientTest, CreatedBrowserBecomesReadyLoadsAndLogs) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  EXPECT_FALSE(client->isReady());
  // Closing before the browser exists must do no harm: the pump below still has to reach readiness
  // and a paint.
  client->closeBrowser();  // nothing to close yet
  // The test waits for a paint as well as readiness, so the first load has finished before its log
  // lines are taken.
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  ASSERT_FALSE(render->viewRectAskedBy.empty());
  // The first browser to ask for the view rect is the created one, and its id must appear in the
  // "browser created" line.
  const int id = render->viewRectAskedBy.front();
  // The first load logs in this order: created, loading on, load start, load end with status 200
  // (about:blank reports 200 too), loading off.
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"browser created: " + std::to_string(id),
                                      "OnLoadingStateChange, isLoading = 1", "OnLoadStart",
                                      "OnLoadEnd, httpStatusCode = 200",
                                      "OnLoadingStateChange, isLoading = 0"}));

  // Navigation, a failing one, and both reloads, each with its events.
  const std::string missing = test::fileUrl(dir / "missing.html");
  // Each step pairs an action with the exact lines it must log. A failed load logs OnLoadError in
  // place of OnLoadStart and OnLoadEnd.
  struct Step {
    std::function<void()> run;
    std::vector<std::string> info;
  } steps[] = {
      {[&] { client->loadURL(CefString("https://example.test/next")); },
       {"OnLoadingStateChange, isLoading = 1", "OnLoadStart", "OnLoadEnd, httpStatusCode = 200",
        "OnLoadingStateChange, isLoading = 0"}},
      {[&] { client->loadURL(CefString(missing)); },
       {"OnLoadingStateChange, isLoading = 1", "OnLoadError: net::ERR_FILE_NOT_FOUND",
        "OnLoadingStateChange, isLoading = 0"}},
      {[&] { client->loadURL(CefString("not a url")); },
       {"OnLoadingStateChange, isLoading = 1", "OnLoadError: net::ERR_INVALID_URL",
        "OnLoadingStateChange, isLoading = 0"}},
      {[&] { client->reload(false); },
       {"OnLoadingStateChange, isLoading = 1", "OnLoadError: net::ERR_INVALID_URL",
        "OnLoadingStateChange, isLoading = 0"}},
      {[&] { client->loadURL(CefString("about:blank")); },
       {"OnLoadingStateChange, isLoading = 1", "OnLoadStart", "OnLoadEnd, httpStatusCode = 200",
        "OnLoadingStateChange, isLoading = 0"}},
      {[&] { client->reload(true); },
       {"OnLoadingStateChange, isLoading = 1", "OnLoadStart", "OnLoadEnd, httpStatusCode = 200",
        "OnLoadingStateChange, isLoading = 0"}},
  };
  // The steps depend on their order. reload(false) repeats the current invalid URL and fails with
  // ERR_INVALID_URL again, while reload(true) repeats about:blank and succeeds.
  for (const Step& step : steps) {
    // A paint newer than this snapshot shows the step's load has finished, so all its lines can be
    // taken at once.
    const int paints = render->paints;
    step.run();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    EXPECT_EQ(takeMessages(0), step.info);
  }
  // One plain reload and one cache-ignoring reload ran. The page reports each count in its own
  // slot of the painted frame.
  EXPECT_EQ(render->slot(kSlotReloads), encoded(1));
  EXPECT_EQ(render->slot(kSlotReloadsIgnoringCache), encoded(1));

  // A second browser for the same client: the kept one stays and is the one resized.
  render->viewRectAskedBy.clear();
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  // Two requests are awaited because both browsers may ask. The original id must be among them,
  // since the client keeps its first browser and resizes that one.
  ASSERT_TRUE(pumpUntil([&] { return render->viewRectAskedBy.size() >= 2; }));
  EXPECT_NE(std::find(render->viewRectAskedBy.begin(), render->viewRectAskedBy.end(), id),
            render->viewRectAskedBy.end());
  // The first line after the second creation still names the original id, not the new browser.
  const std::vector<std::string> info = takeMessages(0);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front(), "browser created: " + std::to_string(id));
}

// The synthetic engine's documented events, end to end through the runtime: load order, title and
// address from the URL, history walked by goBack/goForward, the cursor regions, and the counters.
TEST_F(BrowserClientTest, EventsSinkHearsLoadsHistoryTitleAddressAndCursor) {
  // With an events sink, the client reports loads, addresses, titles and cursor changes to the
  // sink as well as logging.
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  auto events = std::make_shared<RecordingEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(render, events);
  // The title query parameter is percent-decoded into the page title, as the expected title line
  // shows. The address event reports the whole URL, fragment included.
  const std::string first = "https://example.test/a?x=1&title=First%20page%0A%E2%82%AC#top";
  ASSERT_TRUE(createBrowser(client, first));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  // For each load the sink hears: loading on, address, load start, title, load end with status,
  // loading off.
  EXPECT_EQ(events->take(),
            (std::vector<std::string>{"loading 1", "address " + first, "loadStart",
                                      "title First page\n\xe2\x82\xac", "loadEnd 200",
                                      "loading 0"}));

  const std::string second = "https://example.test/b";
  const std::string missing = test::fileUrl(dir / "missing.html");
  // The "back"/"forward" words on loading events say which history moves are possible. History
  // after each step: [a,b]@1, [a,b,missing]@2, then @1 (both ways), @0 (forward only), unchanged,
  // @1, then navigating from @1 drops "missing" to give [a,b,a]@2 (back only).
  struct Step {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> events;
  } steps[] = {
      {"navigate",
       [&] { client->loadURL(CefString(second)); },
       {"loading 1 back", "address " + second, "loadStart", "title " + second, "loadEnd 200",
        "loading 0 back"}},
      {"failed navigation",
       [&] { client->loadURL(CefString(missing)); },
       {"loading 1 back", "address " + missing,
        "loadError -6 net::ERR_FILE_NOT_FOUND " + missing, "loading 0 back"}},
      {"back",
       [&] { client->goBack(); },
       {"loading 1 back forward", "address " + second, "loadStart", "title " + second,
        "loadEnd 200", "loading 0 back forward"}},
      {"back to the first",
       [&] { client->goBack(); },
       {"loading 1 forward", "address " + first, "loadStart", "title First page\n\xe2\x82\xac",
        "loadEnd 200", "loading 0 forward"}},
      {"back at the start does nothing", [&] { client->goBack(); }, {}},
      {"forward",
       [&] { client->goForward(); },
       {"loading 1 back forward", "address " + second, "loadStart", "title " + second,
        "loadEnd 200", "loading 0 back forward"}},
      {"navigating drops the forward entries",
       [&] { client->loadURL(CefString(first)); },
       {"loading 1 back", "address " + first, "loadStart", "title First page\n\xe2\x82\xac",
        "loadEnd 200", "loading 0 back"}},
      {"forward at the end does nothing", [&] { client->goForward(); }, {}},
      // The view is 40 x 30: the right half is a link, the lower left a text field.
      {"over the link", [&] { client->sendMouseMoveEvent(20, 2, false); }, {"cursor 2"}},
      {"still over the link", [&] { client->sendMouseClickEvent(39, 29, false, 1); }, {}},
      {"over the field", [&] { client->sendMouseWheelEvent(19, 15, 0, 1); }, {"cursor 3"}},
      {"leaving reports nothing", [&] { client->sendMouseMoveEvent(0, 0, true); }, {}},
      {"over the page", [&] { client->sendMouseMoveEvent(0, 14, false); }, {"cursor 0"}},
      {"scripts and stops are counted only",
       [&] {
         // Scripts and stops add no sink events and are only counted in slots. stopLoad counts
         // even when nothing is loading.
         client->executeJavaScript(CefString("document.title = 'x'"), CefString(), 0);
         client->stopLoad();
       },
       {}},
  };
  // SCOPED_TRACE adds the step name to any failure inside this iteration.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int paints = render->paints;
    step.run();
    // A resize repaints after the step's own work, also when the step changes nothing.
    client->wasResized();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    // Cursor events come only when the cursor type changes. The click at (39,29) stays over the
    // link and reports nothing; (19,15) lies in the lower-left field.
    EXPECT_EQ(events->take(), step.events);
  }
  EXPECT_EQ(render->slot(kSlotScripts), encoded(1));
  EXPECT_EQ(render->slot(kSlotStopLoads), encoded(1));
  // These values match the history trace above: index 2 in a history of 3 entries.
  EXPECT_EQ(render->slot(kSlotHistoryIndex), encoded(2));
  EXPECT_EQ(render->slot(kSlotHistoryLength), encoded(3));
  // The last move went over the plain page, so the last cursor reported is the pointer.
  EXPECT_EQ(render->slot(kSlotCursor), encoded(CT_POINTER));
}

TEST_F(BrowserClientTest, ClickAndMoveChangeThePixelsThePatternSays) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  // The bottom-right corner is far from every marker position, so it is taken as the background
  // colour. (10,10) must match it before any input.
  const uint32_t background = render->pixel(39, 29);
  EXPECT_EQ(render->pixel(10, 10), background);

  // Each input must repaint before the pixels or slots are read, so send waits for a newer paint.
  auto send = [&](const std::function<void()>& input) {
    const int paints = render->paints;
    input();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
  };
  // The marker (5 x 5 at scale 1) follows the mouse; its colour shows the held button.
  send([&] { client->sendMouseMoveEvent(10, 10, false); });
  // The marker is centred on the pointer: at (10,10) it covers columns and rows 8 to 12, so
  // (12,12) is inside and (13,10) is background.
  EXPECT_EQ(render->pixel(10, 10), kMarkerNoButton);
  EXPECT_EQ(render->pixel(12, 12), kMarkerNoButton);
  EXPECT_EQ(render->pixel(13, 10), background);
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(0));

  // A press moves the marker and repaints its old place as background. Its colour shows the held
  // left button, and the buttons slot holds 1.
  send([&] { client->sendMouseClickEvent(20, 15, false, 1); });
  EXPECT_EQ(render->pixel(20, 15), kMarkerLeftButton);
  EXPECT_EQ(render->pixel(10, 10), background);
  EXPECT_EQ(render->slot(kSlotPressCount), encoded(1));
  EXPECT_EQ(render->slot(kSlotButtons), encoded(1));
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(EVENTFLAG_LEFT_MOUSE_BUTTON));
  EXPECT_EQ(render->slot(kSlotScreenPointX), encoded(520));

  // On release the buttons slot returns to 0, but the last modifiers still carry the left-button
  // flag. The single click is reported with click count 1.
  send([&] { client->sendMouseClickEvent(20, 15, true, 1); });
  EXPECT_EQ(render->pixel(20, 15), kMarkerNoButton);
  EXPECT_EQ(render->slot(kSlotButtons), encoded(0));
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(EVENTFLAG_LEFT_MOUSE_BUTTON));
  EXPECT_EQ(render->slot(kSlotLastClickCount), encoded(1));

  // The wheel deltas are reported as given, with the pointer position. No button is held, so the
  // modifiers are 0.
  send([&] { client->sendMouseWheelEvent(21, 16, -3, 5); });
  EXPECT_EQ(render->slot(kSlotScrollX), encoded(-3));
  EXPECT_EQ(render->slot(kSlotScrollY), encoded(5));
  EXPECT_EQ(render->slot(kSlotMouseX), encoded(21));
  EXPECT_EQ(render->slot(kSlotMouseY), encoded(16));
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(0));
}

TEST_F(BrowserClientTest, FocusAndKeysReachThePage) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));

  CefKeyEvent event;
  event.type = KEYEVENT_CHAR;
  event.windows_key_code = 'k';
  event.character = u'k';
  // Focus is set before the key so that the page takes the character as text.
  client->setFocus(true);
  client->sendKeyEvent(event);
  // The text length is the last effect of the key, so once it reads 1 the focus and character
  // slots can be checked.
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotTextLength) == encoded(1); }));
  EXPECT_EQ(render->slot(kSlotFocused), encoded(1));
  EXPECT_EQ(render->slot(kSlotLastKeyCharacter), encoded('k'));

  client->setFocus(false);
  // Losing focus shows up as the focused slot returning to 0 in a later frame.
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotFocused) == encoded(0); }));
}

TEST_F(BrowserClientTest, ClosingReleasesTheRuntimesReferencesSoTheLastOneDestroysTheClient) {
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler());
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady(); }));
  // While the browser is open, the runtime holds references to the client besides this one.
  EXPECT_FALSE(client->HasOneRef());
  client->closeBrowser();
  // After the close is processed, the runtime drops its references and only the test's own
  // reference remains.
  ASSERT_TRUE(pumpUntil([&] { return client->HasOneRef(); }));
  // Earlier log lines are discarded, so the check below sees only what the destructor logs.
  takeLines();
  // Releasing the last reference destroys the client, which logs exactly one line at level -1.
  client = nullptr;
  const std::vector<std::string> verbose = takeMessages(-1);
  EXPECT_EQ(verbose, std::vector<std::string>{"destroying BrowserClient"});
}

// Run under ThreadSanitizer by the tsan preset: a host thread drives the client while the UI thread
// creates the browser and runs the calls.
TEST_F(BrowserClientTest, OperationsOnAnotherThreadWhileTheBrowserIsCreated) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  std::atomic<bool> done{false};
  std::thread host([&] {
    int afterReady = 0;
    // The loop ends once the host has seen the client ready 50 times, or after 200000 iterations
    // if it never does. Every call is made whether or not the browser exists yet.
    for (int i = 0; afterReady < 50 && i < 200000; ++i) {
      if (client->isReady())
        ++afterReady;
      client->sendMouseMoveEvent(i % 40, i % 30, false);
      client->sendMouseWheelEvent(1, 1, 0, 1);
      if (i % 7 == 0)
        client->wasResized();
      if (i % 13 == 0)
        client->reload(i % 2 == 0);
      if (i % 17 == 0)
        client->loadURL(CefString("about:blank#" + std::to_string(i)));
      std::this_thread::yield();
    }
    // This move is sent after all others and before done is set, so frames showing (33,7) once
    // done is true mean the host's calls have been processed.
    client->sendMouseMoveEvent(33, 7, false);
    done = true;
  });
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  // The result is kept, and the thread joined, before asserting. An ASSERT that returned early
  // would leave a joinable std::thread, and destroying one calls std::terminate.
  const bool lastMovePainted = pumpUntil([&] {
    return done && render->paints > 0 && render->slot(kSlotMouseX) == encoded(33) &&
           render->slot(kSlotMouseY) == encoded(7);
  });
  host.join();
  ASSERT_TRUE(lastMovePainted);

  // Closing from another thread clears readiness at once, before the UI thread runs. The runtime's
  // references go only after pumping.
  std::thread closer([&] { client->closeBrowser(); });
  closer.join();
  EXPECT_FALSE(client->isReady());
  EXPECT_TRUE(pumpUntil([&] { return client->HasOneRef(); }));
}

}  // namespace
}  // namespace tavrel
