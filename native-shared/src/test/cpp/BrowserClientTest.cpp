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

#include "BrowserClient.h"
#include "CefUtil.h"
#include "TestSupport.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "standin/testing.h"

namespace tavrel {
namespace {

using test::TempDir;

// Slots of the synthetic engine's data row (frame row 0, one value per pixel, value v stored as
// 0xFF000000 | (v & 0xFFFFFF)), as documented in cef-standin/src/engine/SyntheticEngine.h.
constexpr int kSlotPressCount = 0;
constexpr int kSlotButtons = 1;
constexpr int kSlotMouseX = 2;
constexpr int kSlotMouseY = 3;
constexpr int kSlotScrollX = 4;
constexpr int kSlotScrollY = 5;
constexpr int kSlotReloads = 6;
constexpr int kSlotReloadsIgnoringCache = 7;
constexpr int kSlotScreenPointX = 12;
constexpr int kSlotLastClickCount = 17;
constexpr int kSlotLastModifiers = 18;
constexpr int kSlotLastKeyCharacter = 25;
constexpr int kSlotFocused = 27;
constexpr int kSlotTextLength = 28;
constexpr int kSlotScripts = 31;
constexpr int kSlotStopLoads = 32;
constexpr int kSlotHistoryIndex = 33;
constexpr int kSlotHistoryLength = 34;
constexpr int kSlotCursor = 35;
constexpr uint32_t kMarkerNoButton = 0xFFFFFFFFu;
constexpr uint32_t kMarkerLeftButton = 0xFFFF0000u;

uint32_t encoded(int value) {
  return 0xFF000000u | (static_cast<uint32_t>(value) & 0x00FFFFFFu);
}

// A browser that records what it is asked to do, for checking the exact values of each call.
// Called on the test's thread only.
class FakeBrowser : public CefBrowser, public CefBrowserHost {
 public:
  explicit FakeBrowser(int identifier) : identifier(identifier) {}

  class Frame : public CefFrame {
   public:
    explicit Frame(CefRefPtr<FakeBrowser> browser, bool main = true)
        : browser(browser), main(main) {}
    bool IsValid() override { return true; }
    bool IsMain() override { return main; }
    void LoadURL(const CefString& url) override {
      browser->calls.push_back("LoadURL " + url.ToString());
    }
    CefString GetURL() override { return CefString(); }
    void ExecuteJavaScript(const CefString& code, const CefString& url, int line) override {
      browser->calls.push_back("ExecuteJavaScript " + code.ToString() + " " + url.ToString() +
                               " " + std::to_string(line));
    }
    CefString GetIdentifier() override { return CefString("main"); }
    CefRefPtr<CefBrowser> GetBrowser() override { return browser.get(); }

   private:
    CefRefPtr<FakeBrowser> browser;
    const bool main;
    IMPLEMENT_REFCOUNTING(Frame);
  };

  // CefBrowser methods:
  bool IsValid() override { return true; }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override { return false; }
  void GoBack() override { calls.push_back("GoBack"); }
  bool CanGoForward() override { return false; }
  void GoForward() override { calls.push_back("GoForward"); }
  bool IsLoading() override { return false; }
  void Reload() override { calls.push_back("Reload"); }
  void ReloadIgnoreCache() override { calls.push_back("ReloadIgnoreCache"); }
  void StopLoad() override { calls.push_back("StopLoad"); }
  int GetIdentifier() override { return identifier; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return new Frame(this); }

  // CefBrowserHost methods:
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force) override {
    calls.push_back(std::string("CloseBrowser force=") + (force ? "1" : "0"));
  }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  bool IsWindowRenderingDisabled() override { return true; }
  void SetFocus(bool focus) override { calls.push_back("SetFocus " + std::to_string(focus)); }
  void WasResized() override { calls.push_back("WasResized"); }
  void WasHidden(bool) override {}
  void Invalidate(PaintElementType) override {}
  void SendKeyEvent(const CefKeyEvent& e) override {
    calls.push_back("SendKeyEvent type=" + std::to_string(e.type) +
                    " modifiers=" + std::to_string(e.modifiers) +
                    " codes=" + std::to_string(e.windows_key_code) + "," +
                    std::to_string(e.native_key_code) + " system=" +
                    std::to_string(e.is_system_key) + " chars=" + std::to_string(e.character) +
                    "," + std::to_string(e.unmodified_character));
  }
  void SendMouseClickEvent(const CefMouseEvent& e,
                           MouseButtonType type,
                           bool mouseUp,
                           int clickCount) override {
    calls.push_back("SendMouseClickEvent " + point(e) + " button=" + std::to_string(type) +
                    " up=" + std::to_string(mouseUp) + " count=" + std::to_string(clickCount));
  }
  void SendMouseMoveEvent(const CefMouseEvent& e, bool mouseLeave) override {
    calls.push_back("SendMouseMoveEvent " + point(e) + " leave=" + std::to_string(mouseLeave));
  }
  void SendMouseWheelEvent(const CefMouseEvent& e, int deltaX, int deltaY) override {
    calls.push_back("SendMouseWheelEvent " + point(e) + " delta=" + std::to_string(deltaX) + "," +
                    std::to_string(deltaY));
  }

  std::vector<std::string> calls;

 private:
  static std::string point(const CefMouseEvent& e) {
    return std::to_string(e.x) + "," + std::to_string(e.y) +
           " modifiers=" + std::to_string(e.modifiers);
  }

  const int identifier;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// A 40 x 30 view at scale 1 that keeps the last frame. UI thread only.
class RecordingRenderHandler : public CefRenderHandler {
 public:
  void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override {
    viewRectAskedBy.push_back(browser->GetIdentifier());
    rect = CefRect(0, 0, 40, 30);
  }
  bool GetScreenPoint(CefRefPtr<CefBrowser>,
                      int viewX,
                      int viewY,
                      int& screenX,
                      int& screenY) override {
    screenX = viewX + 500;
    screenY = viewY + 500;
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType,
               const RectList&,
               const void* buffer,
               int width,
               int height) override {
    ++paints;
    frameWidth = width;
    frame.assign(static_cast<const uint32_t*>(buffer),
                 static_cast<const uint32_t*>(buffer) + static_cast<size_t>(width) * height);
  }

  uint32_t pixel(int x, int y) const { return frame.at(static_cast<size_t>(y) * frameWidth + x); }
  uint32_t slot(int i) const { return pixel(i, 0); }

  std::vector<int> viewRectAskedBy;
  int paints = 0;
  int frameWidth = 0;
  std::vector<uint32_t> frame;

  IMPLEMENT_REFCOUNTING(RecordingRenderHandler);
};

// An events sink that writes each event as one line. UI thread only.
class RecordingEvents : public BrowserEvents {
 public:
  void onLoadStart() override { events.push_back("loadStart"); }
  void onLoadEnd(int status) override { events.push_back("loadEnd " + std::to_string(status)); }
  void onLoadError(int code, const CefString& text, const CefString& url) override {
    events.push_back("loadError " + std::to_string(code) + " " + text.ToString() + " " +
                     url.ToString());
  }
  void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override {
    events.push_back(std::string("loading ") + (isLoading ? "1" : "0") +
                     (canGoBack ? " back" : "") + (canGoForward ? " forward" : ""));
  }
  void onTitleChange(const CefString& title) override {
    events.push_back("title " + title.ToString());
  }
  void onAddressChange(const CefString& url) override {
    events.push_back("address " + url.ToString());
  }
  void onCursorChange(cef_cursor_type_t type) override {
    events.push_back("cursor " + std::to_string(type));
  }

  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }

 private:
  std::vector<std::string> events;
};

struct LogLine {
  int severity;
  std::string message;
};

// Starts the runtime (synthetic engine, verbose log) in a fresh directory and captures the lines
// written from BrowserClient.cpp.
class BrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cefstandin::testing::setLogCapture([this](const cefstandin::testing::LogRecord& record) {
      if (record.file != "BrowserClient.cpp")
        return;
      std::lock_guard<std::mutex> lock(logMutex);
      lines.push_back({record.severity, record.message});
    });
    ASSERT_TRUE(CefUtil::initialize(dir.str()));
  }
  void TearDown() override {
    CefUtil::shutdown();
    cefstandin::testing::setLogCapture({});
  }

  std::vector<LogLine> takeLines() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::vector<LogLine> taken;
    taken.swap(lines);
    return taken;
  }
  std::vector<std::string> takeMessages(int severity) {
    std::vector<std::string> messages;
    for (const LogLine& line : takeLines()) {
      if (line.severity == severity)
        messages.push_back(line.message);
    }
    return messages;
  }

  static bool pumpUntil(const std::function<bool()>& done) {
    const bool ok = test::waitUntil(done, [] { CefUtil::doMessageLoopWork(); });
    CefUtil::doMessageLoopWork();
    return ok;
  }

  static bool createBrowser(CefRefPtr<BrowserClient> client, const std::string& url) {
    CefWindowInfo windowInfo;
    windowInfo.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    return CefBrowserHost::CreateBrowser(windowInfo, client, url, settings, nullptr, nullptr);
  }

  TempDir dir;
  std::mutex logMutex;
  std::vector<LogLine> lines;
};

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

TEST_F(BrowserClientTest, EventsSinkHearsTheMainFrameOnlyAndNoSinkMeansNoDisplayHandler) {
  CefRefPtr<BrowserClient> plain = new BrowserClient(new RecordingRenderHandler());
  EXPECT_EQ(plain->GetDisplayHandler(), nullptr);
  EXPECT_FALSE(plain->OnCursorChange(nullptr, CefCursorHandle(), CT_HAND, CefCursorInfo()));

  auto events = std::make_shared<RecordingEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler(), events);
  EXPECT_NE(client->GetDisplayHandler(), nullptr);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
  CefRefPtr<CefFrame> subframe = new FakeBrowser::Frame(browser, false);
  client->OnLoadStart(browser.get(), subframe, TT_LINK);
  client->OnLoadEnd(browser.get(), subframe, 404);
  client->OnLoadError(browser.get(), subframe, ERR_ABORTED, CefString("net::ERR_ABORTED"),
                      CefString("https://ads.test/"));
  client->OnAddressChange(browser.get(), subframe, CefString("https://ads.test/"));
  EXPECT_TRUE(events->take().empty());
  // The subframe's load events are still logged.
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"OnLoadStart", "OnLoadEnd, httpStatusCode = 404",
                                      "OnLoadError: net::ERR_ABORTED"}));
  EXPECT_TRUE(client->OnCursorChange(browser.get(), CefCursorHandle(), CT_IBEAM, CefCursorInfo()));
  EXPECT_EQ(events->take(), std::vector<std::string>{"cursor 3"});
}

// The synthetic engine's documented events, end to end through the runtime: load order, title and
// address from the URL, history walked by goBack/goForward, the cursor regions, and the counters.
TEST_F(BrowserClientTest, EventsSinkHearsLoadsHistoryTitleAddressAndCursor) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  auto events = std::make_shared<RecordingEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(render, events);
  const std::string first = "https://example.test/a?x=1&title=First%20page%0A%E2%82%AC#top";
  ASSERT_TRUE(createBrowser(client, first));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  EXPECT_EQ(events->take(),
            (std::vector<std::string>{"loading 1", "address " + first, "loadStart",
                                      "title First page\n\xe2\x82\xac", "loadEnd 200",
                                      "loading 0"}));

  const std::string second = "https://example.test/b";
  const std::string missing = "file://" + (dir / "missing.html").string();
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
         client->executeJavaScript(CefString("document.title = 'x'"), CefString(), 0);
         client->stopLoad();
       },
       {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int paints = render->paints;
    step.run();
    // A resize repaints after the step's own work, also when the step changes nothing.
    client->wasResized();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    EXPECT_EQ(events->take(), step.events);
  }
  EXPECT_EQ(render->slot(kSlotScripts), encoded(1));
  EXPECT_EQ(render->slot(kSlotStopLoads), encoded(1));
  EXPECT_EQ(render->slot(kSlotHistoryIndex), encoded(2));
  EXPECT_EQ(render->slot(kSlotHistoryLength), encoded(3));
  EXPECT_EQ(render->slot(kSlotCursor), encoded(CT_POINTER));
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
