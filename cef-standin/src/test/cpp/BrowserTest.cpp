// Windowless browsers of the runtime with the synthetic engine: creation, callbacks, pixels, input,
// closing, and host calls from other threads.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "TestSupport.h"
#include "engine/FileUrl.h"
#include "engine/SyntheticEngine.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace cefstandin {
namespace {

using namespace synthetic;
using namespace browsertest;
using tavrel::test::TempDir;

TEST(SyntheticPatternTest, HashIsFnv1a32) {
  // Published FNV-1a test vectors.
  EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
  EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
  // encodeValue keeps the low 24 bits and sets the top byte. -240 is 0xFFFF10 in 24-bit two's
  // complement, which gives 0xFFFFFF10.
  EXPECT_EQ(encodeValue(-240), 0xFFFFFF10u);
  // The 1 above bit 23 is dropped.
  EXPECT_EQ(encodeValue(0x1234567), 0xFF234567u);
}

TEST(SyntheticPatternTest, FileUrlsNameLocalPathsWithDriveLettersOnWindows) {
  struct Case {
    const char* rest;  // after "file:"
    const char* posix;
    const char* windows;
  };
  // The Windows form drops the slash before a drive letter. A letter followed by ':' and then '/'
  // or the end counts as a drive; "C:x" or two letters does not. Query and fragment are cut,
  // percent escapes are decoded, and a host with no path gives "/".
  const Case cases[] = {
      {"///tmp/a%20b.html", "/tmp/a b.html", "/tmp/a b.html"},
      {"///C:/Users/Zo%C3%AB/page.html?x#y", "/C:/Users/Zo\xc3\xab/page.html",
       "C:/Users/Zo\xc3\xab/page.html"},
      {"//localhost/d:/dir/", "/d:/dir/", "d:/dir/"},
      {"///C:", "/C:", "C:"},
      {"/C:/x", "/C:/x", "C:/x"},
      {"///C:x", "/C:x", "/C:x"},    // not a drive
      {"///CD:/x", "/CD:/x", "/CD:/x"},
      {"//host", "/", "/"},
      {"", "/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileUrlPath(c.rest, false), c.posix) << c.rest;
    EXPECT_EQ(fileUrlPath(c.rest, true), c.windows) << c.rest;
  }
}

TEST(CreateBrowserRefusalTest, RefusedWithoutRuntimeClientOrWindowlessInfo) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  // Refused before CefInitialize.
  EXPECT_FALSE(createBrowser(client, "about:blank"));  // runtime not running

  TempDir dir;
  CefSettings settings;
  CefString(&settings.log_file) = (dir / "debug.log").u8string();
  CefString(&settings.resources_dir_path) = dir.str();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  // A null client is refused.
  EXPECT_FALSE(createBrowser(nullptr, "about:blank"));
  // A default CefWindowInfo is not windowless, so this creation is refused too.
  CefWindowInfo windowed;
  CefBrowserSettings browserSettings;
  EXPECT_FALSE(CefBrowserHost::CreateBrowser(windowed, client, "about:blank", browserSettings,
                                             nullptr, nullptr));
  // Pumping gives any queued creation a chance to call back.
  for (int i = 0; i < 10; ++i)
    CefDoMessageLoopWork();
  CefShutdown();
  // No refused creation ran any callback.
  EXPECT_TRUE(client->render->calls.empty());
  // Nothing in the runtime kept a reference to the refused client.
  EXPECT_TRUE(client->HasOneRef());
}

TEST_F(BrowserTest, CreationRunsCallbacksInOrderAndPaintsThePattern) {
  const std::string url = "https://example.test/page";
  CefRefPtr<RecordingClient> client = openBrowser(url);
  CefRefPtr<RecordingRenderHandler> render = client->render;

  // Creation reads screen info, view and root rectangles before the load callbacks. The first
  // paint comes last, after loading has stopped.
  const std::vector<std::string> expected = {
      "OnAfterCreated",    "GetScreenInfo",          "GetViewRect",
      "GetRootScreenRect", "OnLoadingStateChange 1", "OnLoadStart 1",
      "OnLoadEnd 200",     "OnLoadingStateChange 0", "OnPaint"};
  EXPECT_EQ(render->calls, expected);

  ASSERT_TRUE(client->browser);
  EXPECT_GT(client->browser->GetIdentifier(), 0);
  EXPECT_TRUE(client->browser->IsValid());
  EXPECT_EQ(client->browser->GetMainFrame()->GetURL().ToString(), url);
  EXPECT_EQ(client->loadedUrls, std::vector<std::string>{url});
  EXPECT_EQ(client->browser->GetHost()->GetClient().get(), static_cast<CefClient*>(client.get()));
  EXPECT_TRUE(client->browser->GetHost()->IsWindowRenderingDisabled());

  ASSERT_EQ(render->width, 40);
  ASSERT_EQ(render->height, 30);
  EXPECT_EQ(render->pixel(39, 29), background(url));
  // kSlotCount is the first x past the data slots, so it shows background.
  EXPECT_EQ(render->pixel(kSlotCount, 0), background(url));  // row 0 past the data slots
  EXPECT_EQ(render->slot(kSlotViewWidth), encodeValue(40));
  EXPECT_EQ(render->slot(kSlotViewHeight), encodeValue(30));
  // Scale 1 shows as 100 percent.
  EXPECT_EQ(render->slot(kSlotScalePercent), encodeValue(100));
  EXPECT_EQ(render->slot(kSlotLoadResult), encodeValue(200));
  EXPECT_EQ(render->slot(kSlotRootRectX), encodeValue(100));
  EXPECT_EQ(render->slot(kSlotRootRectY), encodeValue(200));
  EXPECT_EQ(render->slot(kSlotMouseInside), encodeValue(0));
  EXPECT_EQ(render->slot(kSlotPressCount), encodeValue(0));

  // A second browser gets the next identifier and its own pixels.
  CefRefPtr<RecordingClient> second = openBrowser("about:blank");
  ASSERT_TRUE(second->browser);
  // Identifiers are handed out one after another.
  EXPECT_EQ(second->browser->GetIdentifier(), client->browser->GetIdentifier() + 1);
  EXPECT_FALSE(second->browser->IsSame(client->browser));
  EXPECT_EQ(second->render->pixel(20, 20), background("about:blank"));
}

TEST_F(BrowserTest, FrameSizeFollowsViewRectAndScaleWithSaneFallbacks) {
  // Each frame side is the view side times the scale, rounded: 20 × 1.5 = 30, 3 × 1.25 = 3.75 → 4.
  // Missing screen info, or a zero, negative or NaN scale, gives scale 1 (100). Sides below 1
  // become 1, and sides above kMaxFrameSide are capped.
  struct Case {
    CefRect rect;
    bool giveScreenInfo;
    float scale;
    int width, height, scalePercent;
  } cases[] = {
      {{0, 0, 20, 10}, true, 1.5f, 30, 15, 150},
      {{5, 5, 3, 3}, true, 1.25f, 4, 4, 125},  // 3.75 rounds to 4
      {{0, 0, 20, 10}, false, 3.0f, 20, 10, 100},
      {{0, 0, 20, 10}, true, 0.0f, 20, 10, 100},
      {{0, 0, 20, 10}, true, -2.0f, 20, 10, 100},
      {{0, 0, 20, 10}, true, std::numeric_limits<float>::quiet_NaN(), 20, 10, 100},
      {{0, 0, 0, 0}, true, 1.0f, 1, 1, 100},
      {{0, 0, -5, 7}, true, 1.0f, 1, 7, 100},
      {{0, 0, 100000, 2}, true, 1.0f, kMaxFrameSide, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rect.width << "x" << c.rect.height << " scale "
                                      << c.scale << (c.giveScreenInfo ? "" : " (no info)"));
    CefRefPtr<RecordingClient> client = new RecordingClient();
    client->render->viewRect = c.rect;
    client->render->giveScreenInfo = c.giveScreenInfo;
    client->render->scale = c.scale;
    openBrowser("about:blank", client);
    EXPECT_EQ(client->render->width, c.width);
    EXPECT_EQ(client->render->height, c.height);
    // The scale slot is read only when the frame is wide enough to hold it.
    if (c.width > kSlotScalePercent) {
      EXPECT_EQ(client->render->slot(kSlotScalePercent), encodeValue(c.scalePercent));
    }
    // Each case's browser is closed before the next one opens.
    client->browser->GetHost()->CloseBrowser(true);
  }
}

TEST_F(BrowserTest, LoadResultsFollowTheUrl) {
  {
    // The stream closes at the end of the block, so the page is on disk before it is loaded.
    std::ofstream page(dir / "page.html");
    page << "<html></html>";
  }
  const std::string fileUrl = tavrel::test::fileUrl(dir / "page.html");
  const std::string missing = tavrel::test::fileUrl(dir / "missing.html");
  // Failed loads report a negative net error code with its name and the URL. A file URL naming a
  // directory loads with 200.
  struct Case {
    std::string url;
    int result;
    std::string event;
  } cases[] = {
      {"about:blank", 200, "OnLoadEnd 200"},
      {"https://example.test:8080/a?b#c", 200, "OnLoadEnd 200"},
      {fileUrl, 200, "OnLoadEnd 200"},
      {tavrel::test::fileUrl(dir.path()), 200, "OnLoadEnd 200"},  // a directory listing
      {missing, -6, "OnLoadError -6 net::ERR_FILE_NOT_FOUND " + missing},
      {"", -300, "OnLoadError -300 net::ERR_INVALID_URL "},
      {"example.test/no-scheme", -300,
       "OnLoadError -300 net::ERR_INVALID_URL example.test/no-scheme"},
      {"http://", -300, "OnLoadError -300 net::ERR_INVALID_URL http://"},
      {"1http://x", -300, "OnLoadError -300 net::ERR_INVALID_URL 1http://x"},
  };
  // One browser loads every case in turn.
  CefRefPtr<RecordingClient> client = openBrowser("about:blank");
  CefRefPtr<RecordingRenderHandler> render = client->render;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    render->calls.clear();
    const int paints = render->paints;
    client->browser->GetMainFrame()->LoadURL(c.url);
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    std::vector<std::string> expected = {"OnLoadingStateChange 1"};
    // Only successful loads get OnLoadStart; failures go straight to OnLoadError.
    if (c.result == 200)
      expected.push_back("OnLoadStart 1");
    expected.push_back(c.event);
    expected.push_back("OnLoadingStateChange 0");
    expected.push_back("OnPaint");
    EXPECT_EQ(render->calls, expected);
    EXPECT_EQ(render->slot(kSlotLoadResult), encodeValue(c.result));
    // The background follows the URL even when the load failed.
    EXPECT_EQ(render->pixel(30, 20), background(c.url));
    // The frame keeps the requested URL, failed or not.
    EXPECT_EQ(client->browser->GetMainFrame()->GetURL().ToString(), c.url);
  }
}

TEST_F(BrowserTest, InputIsPaintedWhereThePatternSays) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  client->render->viewRect = CefRect(0, 0, 50, 40);
  client->render->scale = 2.0f;  // frame 100 x 80, marker radius 4
  const std::string url = "https://example.test/input";
  openBrowser(url, client);
  CefRefPtr<RecordingRenderHandler> render = client->render;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  const uint32_t bg = background(url);
  ASSERT_EQ(render->width, 100);
  ASSERT_EQ(render->height, 80);
  EXPECT_EQ(render->pixel(20, 40), bg);

  // Clears the recorded calls, so each check sees only this input's callbacks and the paint it
  // causes.
  auto send = [&](const std::function<void()>& input) {
    const int paints = render->paints;
    render->calls.clear();
    input();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
  };
  CefMouseEvent event;

  // A move shows the white marker centred on (2x, 2y), 9 x 9 frame pixels.
  event.x = 10;
  event.y = 20;
  // Centre (20, 40) in frame pixels, so the square runs from (16, 36) to (24, 44). One pixel
  // beyond each side is background.
  send([&] { host->SendMouseMoveEvent(event, false); });
  EXPECT_EQ(render->pixel(20, 40), kWhite);
  EXPECT_EQ(render->pixel(16, 36), kWhite);
  EXPECT_EQ(render->pixel(24, 44), kWhite);
  EXPECT_EQ(render->pixel(15, 40), bg);
  EXPECT_EQ(render->pixel(25, 40), bg);
  EXPECT_EQ(render->pixel(20, 35), bg);
  EXPECT_EQ(render->pixel(20, 45), bg);
  EXPECT_EQ(render->slot(kSlotMouseX), encodeValue(10));
  EXPECT_EQ(render->slot(kSlotMouseY), encodeValue(20));
  EXPECT_EQ(render->slot(kSlotMouseInside), encodeValue(1));
  // Exactly what changed: the new marker and the data slots, one row.
  ASSERT_EQ(render->lastDirty.size(), 2u);
  EXPECT_EQ(render->lastDirty[0], CefRect(16, 36, 9, 9));
  // The second rectangle is the data row at y 0, one pixel high; its width is not checked.
  EXPECT_EQ(render->lastDirty[1].y, 0);
  EXPECT_EQ(render->lastDirty[1].height, 1);

  // A left press turns it red where the press happened and asks for the screen point there.
  event.x = 30;
  event.y = 25;
  event.modifiers = EVENTFLAG_LEFT_MOUSE_BUTTON;
  // The click count of 2 is passed through to its slot.
  send([&] { host->SendMouseClickEvent(event, MBT_LEFT, false, 2); });
  // The press asks GetScreenPoint with its view coordinates; apart from that, only the paint
  // follows.
  EXPECT_EQ(render->calls, (std::vector<std::string>{"GetScreenPoint 30,25", "OnPaint"}));
  EXPECT_EQ(render->pixel(60, 50), kRed);
  EXPECT_EQ(render->pixel(20, 40), bg);
  EXPECT_EQ(render->slot(kSlotPressCount), encodeValue(1));
  EXPECT_EQ(render->slot(kSlotButtons), encodeValue(1));
  // GetScreenPoint's answer: 30 + 1000 and 25 + 2000.
  EXPECT_EQ(render->slot(kSlotScreenPointX), encodeValue(1030));
  EXPECT_EQ(render->slot(kSlotScreenPointY), encodeValue(2025));
  EXPECT_EQ(render->slot(kSlotLastClickCount), encodeValue(2));
  EXPECT_EQ(render->slot(kSlotLastModifiers), encodeValue(EVENTFLAG_LEFT_MOUSE_BUTTON));
  // The old marker at (16, 36) is erased, and the new one at (56, 46) surrounds centre (60, 50). A
  // third rectangle is not checked here.
  ASSERT_EQ(render->lastDirty.size(), 3u);
  EXPECT_EQ(render->lastDirty[0], CefRect(16, 36, 9, 9));
  EXPECT_EQ(render->lastDirty[1], CefRect(56, 46, 9, 9));

  // The release lets the button go: white again, the press count stays.
  send([&] { host->SendMouseClickEvent(event, MBT_LEFT, true, 2); });
  EXPECT_EQ(render->pixel(60, 50), kWhite);
  EXPECT_EQ(render->slot(kSlotButtons), encodeValue(0));
  EXPECT_EQ(render->slot(kSlotPressCount), encodeValue(1));

  // Right press: blue marker; wheel deltas add up (negative values in two's complement).
  send([&] { host->SendMouseClickEvent(event, MBT_RIGHT, false, 1); });
  // Blue while the right button is held.
  EXPECT_EQ(render->pixel(60, 50), 0xFF0000FFu);
  // Cleared so that the modifiers slot reads 0 after the wheel events.
  event.modifiers = 0;
  send([&] { host->SendMouseWheelEvent(event, 3, -120); });
  send([&] { host->SendMouseWheelEvent(event, 3, -120); });
  // 3 + 3 horizontally. Vertically, -120 twice is -240, encoded as 0xFFFFFF10.
  EXPECT_EQ(render->slot(kSlotScrollX), encodeValue(6));
  EXPECT_EQ(render->slot(kSlotScrollY), 0xFFFFFF10u);
  EXPECT_EQ(render->slot(kSlotLastModifiers), encodeValue(0));

  // Leaving hides the marker.
  send([&] { host->SendMouseMoveEvent(event, true); });
  EXPECT_EQ(render->pixel(60, 50), bg);
  EXPECT_EQ(render->slot(kSlotMouseInside), encodeValue(0));

  // A marker at the frame's edge is clipped, not written outside.
  event.x = 0;
  event.y = 39;
  // Centre (0, 78): the square would span x -4..4 and y 74..82. Only x 0..4 and y 74..79 lie in
  // the 100 × 80 frame.
  send([&] { host->SendMouseMoveEvent(event, false); });
  EXPECT_EQ(render->pixel(0, 79), 0xFF0000FFu);  // the right button is still held
  EXPECT_EQ(render->pixel(4, 74), 0xFF0000FFu);
  EXPECT_EQ(render->pixel(5, 79), bg);
}

TEST_F(BrowserTest, ReloadResizeAndInvalidateRepaint) {
  const std::string url = "https://example.test/reload";
  CefRefPtr<RecordingClient> client = openBrowser(url);
  CefRefPtr<RecordingRenderHandler> render = client->render;
  CefRefPtr<CefBrowser> browser = client->browser;

  // OnLoadStart prints a transition of 8 for both reloads, against 1 for the first load. A resize
  // asks for the screen and rectangles again without any load callbacks, and an invalidate only
  // paints.
  struct Case {
    const char* name;
    std::function<void()> action;
    std::vector<std::string> calls;
  } cases[] = {
      {"reload",
       [&] { browser->Reload(); },
       {"OnLoadingStateChange 1", "OnLoadStart 8", "OnLoadEnd 200", "OnLoadingStateChange 0",
        "OnPaint"}},
      {"reload ignoring cache",
       [&] { browser->ReloadIgnoreCache(); },
       {"OnLoadingStateChange 1", "OnLoadStart 8", "OnLoadEnd 200", "OnLoadingStateChange 0",
        "OnPaint"}},
      {"resize",
       [&] {
         render->viewRect = CefRect(0, 0, 25, 12);
         render->rootRect = CefRect(-7, 9, 10, 10);
         // The changed answers are read only when WasResized is called.
         browser->GetHost()->WasResized();
       },
       {"GetScreenInfo", "GetViewRect", "GetRootScreenRect", "OnPaint"}},
      {"invalidate", [&] { browser->GetHost()->Invalidate(PET_VIEW); }, {"OnPaint"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int paints = render->paints;
    render->calls.clear();
    c.action();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    EXPECT_EQ(render->calls, c.calls);
  }
  // Scale 1, so the 25x12 view gives a 25x12 frame.
  EXPECT_EQ(render->width, 25);
  EXPECT_EQ(render->height, 12);
  // Each reload kind has its own counter, at one each.
  EXPECT_EQ(render->slot(kSlotReloads), encodeValue(1));
  EXPECT_EQ(render->slot(kSlotReloadsIgnoringCache), encodeValue(1));
  EXPECT_EQ(render->slot(kSlotRootRectX), encodeValue(-7));
  EXPECT_EQ(render->slot(kSlotRootRectY), encodeValue(9));
  // The last pixel of the resized frame is still background.
  EXPECT_EQ(render->pixel(24, 11), background(url));
}

TEST_F(BrowserTest, InvalidationsBeforeAPaintBecomeOneFrameWithTheLatestState) {
  CefRefPtr<RecordingClient> client = openBrowser("about:blank");
  CefRefPtr<RecordingRenderHandler> render = client->render;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  const int paints = render->paints;
  CefMouseEvent event;
  // All five moves and invalidates are queued before any pumping.
  for (int x = 1; x <= 5; ++x) {
    event.x = x;
    host->SendMouseMoveEvent(event, false);
    host->Invalidate(PET_VIEW);
  }
  ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
  // Further pumping must not bring a second paint.
  for (int i = 0; i < 10; ++i)
    CefDoMessageLoopWork();
  // One frame for all five invalidations, showing the last move.
  EXPECT_EQ(render->paints, paints + 1);
  EXPECT_EQ(render->slot(kSlotMouseX), encodeValue(5));
}

TEST_F(BrowserTest, CloseAndShutdownReleaseTheClient) {
  CefRefPtr<RecordingClient> closed = openBrowser("about:blank");
  CefRefPtr<RecordingClient> leftOpen = openBrowser("about:blank");
  CefRefPtr<CefBrowser> browser = closed->browser;
  // While open, the runtime's browser holds the client.
  EXPECT_FALSE(closed->HasOneRef());  // the browser holds it

  browser->GetHost()->CloseBrowser(true);
  browser->GetHost()->CloseBrowser(true);  // a second close changes nothing
  ASSERT_TRUE(pumpUntil([&] { return closed->beforeClose > 0; }));
  EXPECT_EQ(closed->beforeClose, 1);
  // After the close the browser is invalid, and its host no longer returns the client.
  EXPECT_FALSE(browser->IsValid());
  EXPECT_EQ(browser->GetHost()->GetClient(), nullptr);
  closed->browser = nullptr;  // the client lets go of its browser, as a host's client does
  // With the cycle cut, the test's pointer is the only reference left.
  EXPECT_TRUE(closed->HasOneRef());

  // Calls on a closed browser are ignored.
  const size_t calls = closed->render->calls.size();
  CefMouseEvent event;
  browser->GetHost()->SendMouseMoveEvent(event, false);
  browser->GetHost()->WasResized();
  browser->Reload();
  browser->GetMainFrame()->LoadURL("about:blank");
  for (int i = 0; i < 10; ++i)
    CefDoMessageLoopWork();
  // No callback at all, not even a paint.
  EXPECT_EQ(closed->render->calls.size(), calls);

  // Shutdown closes what is still open and releases that client too, even while it keeps its
  // browser.
  EXPECT_FALSE(leftOpen->HasOneRef());
  // Shutdown runs OnBeforeClose for the open browser once and drops the runtime's reference to the
  // client.
  CefShutdown();
  EXPECT_EQ(leftOpen->beforeClose, 1);
  EXPECT_TRUE(leftOpen->HasOneRef());
  EXPECT_FALSE(leftOpen->browser->IsValid());
  leftOpen->browser = nullptr;

  // TearDown's CefShutdown needs a running runtime.
  SetUp();
}

TEST_F(BrowserTest, HostCallsFromAnotherThreadTakeEffectInCallOrder) {
  CefRefPtr<RecordingClient> client = openBrowser("about:blank#0");
  CefRefPtr<RecordingRenderHandler> render = client->render;
  CefRefPtr<CefBrowser> browser = client->browser;
  // Cleared so that only the loads from the sender thread are listed.
  client->loadedUrls.clear();
  render->paintedMouseX.clear();

  constexpr int kSteps = 200;
  std::atomic<bool> sent{false};
  // Calls come from this thread while only the main thread pumps the loop.
  std::thread sender([&] {
    CefMouseEvent event;
    for (int i = 1; i <= kSteps; ++i) {
      event.x = i;
      browser->GetHost()->SendMouseMoveEvent(event, false);
      // Every 20th move also loads a URL, ten loads in all.
      if (i % 20 == 0)
        browser->GetMainFrame()->LoadURL("about:blank#" + std::to_string(i));
    }
    sent = true;
  });
  // The UI thread pumps while the calls arrive; the last frame must show the last move.
  const bool done = pumpUntil([&] {
    // Done once the sender has finished and a painted frame shows x = 200.
    return sent && !render->paintedMouseX.empty() && render->paintedMouseX.back() == kSteps;
  });
  // Joined before any assert can return, so the thread never outlives the locals it captured.
  sender.join();
  ASSERT_TRUE(done);

  std::vector<std::string> expectedUrls;
  for (int i = 20; i <= kSteps; i += 20)
    expectedUrls.push_back("about:blank#" + std::to_string(i));
  // The loads arrive in the order sent, none lost.
  EXPECT_EQ(client->loadedUrls, expectedUrls);
  // Painted x never goes back, since the moves take effect in call order.
  for (size_t i = 1; i < render->paintedMouseX.size(); ++i)
    EXPECT_LE(render->paintedMouseX[i - 1], render->paintedMouseX[i]);
  // Drops the client's reference to its browser before the fixture shuts the runtime down.
  client->browser = nullptr;
}

}  // namespace
}  // namespace cefstandin
