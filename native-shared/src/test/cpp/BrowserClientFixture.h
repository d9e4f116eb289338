// The browser client's tests share this: the synthetic engine's data-row slots, a render handler
// that keeps the last frame, and a fixture that runs the runtime and captures BrowserClient.cpp's
// log lines.
#ifndef TAVREL_NATIVE_SHARED_TEST_BROWSERCLIENTFIXTURE_H_
#define TAVREL_NATIVE_SHARED_TEST_BROWSERCLIENTFIXTURE_H_

#include <cstdint>
#include <functional>
#include <memory>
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
namespace clienttest {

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

inline uint32_t encoded(int value) {
  return 0xFF000000u | (static_cast<uint32_t>(value) & 0x00FFFFFFu);
}

// A 40 x 30 view at scale 1 that keeps the last frame. UI thread only.
class RecordingRenderHandler : public CefRenderHandler {
 public:
  void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override {
    viewRectAskedBy.push_back(browser->GetIdentifier());
    rect = view;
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

  // The view rectangle answered to CEF.
  CefRect view{0, 0, 40, 30};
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

}  // namespace clienttest
}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_TEST_BROWSERCLIENTFIXTURE_H_
