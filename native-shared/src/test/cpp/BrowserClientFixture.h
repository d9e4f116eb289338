// The fixture of the BrowserClient suites: a fake browser that records its calls, a render handler
// that keeps the last frame, and a runtime (synthetic engine) with a capture of BrowserClient.cpp's
// log lines. Included by one test file each; everything is in an unnamed namespace.
#ifndef TAVREL_NATIVE_SHARED_TEST_BROWSERCLIENTFIXTURE_H_
#define TAVREL_NATIVE_SHARED_TEST_BROWSERCLIENTFIXTURE_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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

}  // namespace
}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_TEST_BROWSERCLIENTFIXTURE_H_
