// BrowserClient: what each operation hands the browser, its log lines, and its life with the
// runtime's windowless browsers (synthetic engine).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClientFixture.h"

namespace tavrel {
namespace {

// One operation, the call it must make on a kept browser, and its verbose lines with and without
// a browser.
struct Operation {
  const char* name;
  std::function<void(BrowserClient&)> run;
  std::string call;  // empty: no call
  std::vector<std::string> verboseWithBrowser;
  std::vector<std::string> verboseWithoutBrowser;
};

std::vector<Operation> operations() {
  const std::string url = "https://example.test/\xc3\xa4?q=1";
  return {
      {"loadURL",
       [url](BrowserClient& c) { c.loadURL(CefString(url)); },
       "LoadURL " + url,
       {"navigating to new page: " + url},
       {"navigating to new page: " + url}},
      {"reload(false)",
       [](BrowserClient& c) { c.reload(false); },
       "Reload",
       {"reloading current browser page"},
       {"reloading current browser page"}},
      {"reload(true)",
       [](BrowserClient& c) { c.reload(true); },
       "ReloadIgnoreCache",
       {"reloading current browser page", "reload ignores cache"},
       {"reloading current browser page"}},
      {"click press",
       [](BrowserClient& c) { c.sendMouseClickEvent(3, 4, false, 1); },
       "SendMouseClickEvent 3,4 modifiers=16 button=0 up=0 count=1",
       {"sendMouseClickEvent"},
       {"sendMouseClickEvent"}},
      {"click release",
       [](BrowserClient& c) { c.sendMouseClickEvent(-3, 90000, true, 2); },
       "SendMouseClickEvent -3,90000 modifiers=16 button=0 up=1 count=2",
       {"sendMouseClickEvent"},
       {"sendMouseClickEvent"}},
      {"move",
       [](BrowserClient& c) { c.sendMouseMoveEvent(5, 6, false); },
       "SendMouseMoveEvent 5,6 modifiers=0 leave=0",
       {"sendMouseMoveEvent"},
       {"sendMouseMoveEvent"}},
      {"move leaving",
       [](BrowserClient& c) { c.sendMouseMoveEvent(-1, 7, true); },
       "SendMouseMoveEvent -1,7 modifiers=0 leave=1",
       {"sendMouseMoveEvent"},
       {"sendMouseMoveEvent"}},
      {"wheel",
       [](BrowserClient& c) { c.sendMouseWheelEvent(1, 2, -120, 240); },
       "SendMouseWheelEvent 1,2 modifiers=0 delta=-120,240",
       {"sendMouseWheelEvent"},
       {"sendMouseWheelEvent"}},
      {"key",
       [](BrowserClient& c) {
         CefKeyEvent event;
         event.type = KEYEVENT_CHAR;
         event.modifiers = EVENTFLAG_SHIFT_DOWN;
         event.windows_key_code = 0xC4;
         event.native_key_code = 0x28;
         event.is_system_key = 1;
         event.character = u'\u00C4';
         event.unmodified_character = u'\u00E4';
         c.sendKeyEvent(event);
       },
       "SendKeyEvent type=3 modifiers=2 codes=196,40 system=1 chars=196,228",
       {"sendKeyEvent"},
       {"sendKeyEvent"}},
      {"focus", [](BrowserClient& c) { c.setFocus(true); }, "SetFocus 1", {"setFocus"},
       {"setFocus"}},
      {"blur", [](BrowserClient& c) { c.setFocus(false); }, "SetFocus 0", {"setFocus"},
       {"setFocus"}},
      {"wasResized", [](BrowserClient& c) { c.wasResized(); }, "WasResized", {}, {}},
      {"goBack", [](BrowserClient& c) { c.goBack(); }, "GoBack", {"goBack"}, {"goBack"}},
      {"goForward",
       [](BrowserClient& c) { c.goForward(); },
       "GoForward",
       {"goForward"},
       {"goForward"}},
      {"stopLoad", [](BrowserClient& c) { c.stopLoad(); }, "StopLoad", {"stopLoad"}, {"stopLoad"}},
      {"executeJavaScript",
       [](BrowserClient& c) {
         c.executeJavaScript(CefString("a|b\nc \xe2\x82\xac"), CefString("x.js"), 7);
       },
       "ExecuteJavaScript a|b\nc \xe2\x82\xac x.js 7",
       {"executeJavaScript"},
       {"executeJavaScript"}},
      {"isReady", [](BrowserClient& c) { c.isReady(); }, "", {}, {}},
  };
}

TEST_F(BrowserClientTest, OperationsReachTheKeptBrowserWithTheirValues) {
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler());
  CefRefPtr<FakeBrowser> kept = new FakeBrowser(7);
  CefRefPtr<FakeBrowser> later = new FakeBrowser(8);

  client->OnAfterCreated(kept.get());
  EXPECT_TRUE(client->isReady());
  EXPECT_EQ(kept->calls, std::vector<std::string>{"WasResized"});
  // A second browser does not replace the kept one: the line names the kept one, which also gets
  // the resize.
  client->OnAfterCreated(later.get());
  EXPECT_EQ(kept->calls, (std::vector<std::string>{"WasResized", "WasResized"}));
  EXPECT_TRUE(later->calls.empty());
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"browser created: 7", "browser created: 7"}));

  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    kept->calls.clear();
    op.run(*client);
    EXPECT_EQ(kept->calls,
              op.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{op.call});
    EXPECT_EQ(takeMessages(-1), op.verboseWithBrowser);
  }
  EXPECT_TRUE(later->calls.empty());

  kept->calls.clear();
  client->closeBrowser();
  EXPECT_EQ(kept->calls, std::vector<std::string>{"CloseBrowser force=1"});
  EXPECT_FALSE(client->isReady());
  EXPECT_TRUE(takeLines().empty());  // closeBrowser writes nothing
}

TEST_F(BrowserClientTest, WithoutBrowserOperationsOnlyWriteTheirTraceLines) {
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler());
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(3);
  auto runAll = [&](const char* phase) {
    SCOPED_TRACE(phase);
    for (const Operation& op : operations()) {
      SCOPED_TRACE(op.name);
      op.run(*client);
      EXPECT_EQ(takeMessages(-1), op.verboseWithoutBrowser);
    }
    client->closeBrowser();
    EXPECT_FALSE(client->isReady());
    EXPECT_TRUE(takeLines().empty());
  };

  // Before any browser; closeBrowser then does nothing and the browser created later is kept.
  runAll("before OnAfterCreated");
  client->OnAfterCreated(browser.get());
  EXPECT_TRUE(client->isReady());
  EXPECT_EQ(browser->calls, std::vector<std::string>{"WasResized"});

  client->closeBrowser();
  takeLines();
  browser->calls.clear();
  // After closeBrowser, including a second closeBrowser.
  runAll("after closeBrowser");
  EXPECT_TRUE(browser->calls.empty());
}

TEST_F(BrowserClientTest, CreatedBrowserBecomesReadyLoadsAndLogs) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  EXPECT_FALSE(client->isReady());
  client->closeBrowser();  // nothing to close yet
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  ASSERT_FALSE(render->viewRectAskedBy.empty());
  const int id = render->viewRectAskedBy.front();
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"browser created: " + std::to_string(id),
                                      "OnLoadingStateChange, isLoading = 1", "OnLoadStart",
                                      "OnLoadEnd, httpStatusCode = 200",
                                      "OnLoadingStateChange, isLoading = 0"}));

  // Navigation, a failing one, and both reloads, each with its events.
  const std::string missing = test::fileUrl(dir / "missing.html");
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
  for (const Step& step : steps) {
    const int paints = render->paints;
    step.run();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    EXPECT_EQ(takeMessages(0), step.info);
  }
  EXPECT_EQ(render->slot(kSlotReloads), encoded(1));
  EXPECT_EQ(render->slot(kSlotReloadsIgnoringCache), encoded(1));

  // A second browser for the same client: the kept one stays and is the one resized.
  render->viewRectAskedBy.clear();
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  ASSERT_TRUE(pumpUntil([&] { return render->viewRectAskedBy.size() >= 2; }));
  EXPECT_NE(std::find(render->viewRectAskedBy.begin(), render->viewRectAskedBy.end(), id),
            render->viewRectAskedBy.end());
  const std::vector<std::string> info = takeMessages(0);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front(), "browser created: " + std::to_string(id));
}

TEST_F(BrowserClientTest, ClickAndMoveChangeThePixelsThePatternSays) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  const uint32_t background = render->pixel(39, 29);
  EXPECT_EQ(render->pixel(10, 10), background);

  auto send = [&](const std::function<void()>& input) {
    const int paints = render->paints;
    input();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
  };
  // The marker (5 x 5 at scale 1) follows the mouse; its colour shows the held button.
  send([&] { client->sendMouseMoveEvent(10, 10, false); });
  EXPECT_EQ(render->pixel(10, 10), kMarkerNoButton);
  EXPECT_EQ(render->pixel(12, 12), kMarkerNoButton);
  EXPECT_EQ(render->pixel(13, 10), background);
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(0));

  send([&] { client->sendMouseClickEvent(20, 15, false, 1); });
  EXPECT_EQ(render->pixel(20, 15), kMarkerLeftButton);
  EXPECT_EQ(render->pixel(10, 10), background);
  EXPECT_EQ(render->slot(kSlotPressCount), encoded(1));
  EXPECT_EQ(render->slot(kSlotButtons), encoded(1));
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(EVENTFLAG_LEFT_MOUSE_BUTTON));
  EXPECT_EQ(render->slot(kSlotScreenPointX), encoded(520));

  send([&] { client->sendMouseClickEvent(20, 15, true, 1); });
  EXPECT_EQ(render->pixel(20, 15), kMarkerNoButton);
  EXPECT_EQ(render->slot(kSlotButtons), encoded(0));
  EXPECT_EQ(render->slot(kSlotLastModifiers), encoded(EVENTFLAG_LEFT_MOUSE_BUTTON));
  EXPECT_EQ(render->slot(kSlotLastClickCount), encoded(1));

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
  client->setFocus(true);
  client->sendKeyEvent(event);
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotTextLength) == encoded(1); }));
  EXPECT_EQ(render->slot(kSlotFocused), encoded(1));
  EXPECT_EQ(render->slot(kSlotLastKeyCharacter), encoded('k'));

  client->setFocus(false);
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotFocused) == encoded(0); }));
}

TEST_F(BrowserClientTest, ClosingReleasesTheRuntimesReferencesSoTheLastOneDestroysTheClient) {
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler());
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady(); }));
  EXPECT_FALSE(client->HasOneRef());
  client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return client->HasOneRef(); }));
  takeLines();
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
    client->sendMouseMoveEvent(33, 7, false);
    done = true;
  });
  ASSERT_TRUE(createBrowser(client, "about:blank"));
  const bool lastMovePainted = pumpUntil([&] {
    return done && render->paints > 0 && render->slot(kSlotMouseX) == encoded(33) &&
           render->slot(kSlotMouseY) == encoded(7);
  });
  host.join();
  ASSERT_TRUE(lastMovePainted);

  std::thread closer([&] { client->closeBrowser(); });
  closer.join();
  EXPECT_FALSE(client->isReady());
  EXPECT_TRUE(pumpUntil([&] { return client->HasOneRef(); }));
}

}  // namespace
}  // namespace tavrel
