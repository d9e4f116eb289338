// The stand-in's browser tests share this: a render handler and a client that record what the
// runtime does, and a fixture that runs the runtime with the synthetic engine in a fresh directory.
#ifndef TAVREL_STANDIN_TEST_BROWSERFIXTURE_H_
#define TAVREL_STANDIN_TEST_BROWSERFIXTURE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/SyntheticEngine.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace cefstandin {
namespace browsertest {

using namespace synthetic;
using tavrel::test::TempDir;

// Marker colours as the input test reads them: white while the mouse hovers, red while the left
// button is held.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// Answers the runtime's questions from its fields and records every callback. UI thread only.
class RecordingRenderHandler : public CefRenderHandler {
 public:
  // Answers.
  CefRect viewRect{0, 0, 40, 30};
  // False makes GetScreenInfo fail; the frame size test expects the runtime to fall back to scale
  // 1 then.
  bool giveScreenInfo = true;
  // Written into device_scale_factor even when the call reports failure, so the runtime has to
  // check the return value before using it.
  float scale = 1.0f;
  bool giveRootRect = true;
  CefRect rootRect{100, 200, 800, 600};
  bool giveScreenPoint = true;  // answers (x + 1000, y + 2000)

  // Records.
  std::vector<std::string> calls;
  // Counts OnPaint calls. Tests save this value before acting and wait for it to grow, to know
  // their calls have been run.
  int paints = 0;
  // Size of the last frame, 0 before the first paint. The first frame is therefore always a new
  // size and must arrive as one whole-frame rectangle.
  int width = 0;
  int height = 0;
  // Copy of the last frame's pixels, row by row, one 32-bit value per pixel.
  std::vector<uint32_t> frame;
  // The rectangles of the last paint.
  RectList lastDirty;
  // Mouse x read from each painted frame wide enough to hold its slot, in paint order; the thread
  // test checks that it never goes back.
  std::vector<int> paintedMouseX;
  // OnImeCompositionRangeChanged: "from-to" then " x,y,w,h" per character.
  std::vector<std::string> imeRanges;

  // Row-major index into the copied frame. at() throws std::out_of_range instead of reading past
  // the frame.
  uint32_t pixel(int x, int y) const { return frame.at(static_cast<size_t>(y) * width + x); }
  // Data slot i is pixel (i, 0), the start of row 0.
  uint32_t slot(int i) const { return pixel(i, 0); }

  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser>,
                                    const CefRange& range,
                                    const RectList& bounds) override {
    // Example: a three-character composition at y 15 gives "0-3 0,15,8,16 8,15,8,16 16,15,8,16".
    std::string report = std::to_string(range.from) + "-" + std::to_string(range.to);
    for (const CefRect& r : bounds)
      report += " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                std::to_string(r.width) + "," + std::to_string(r.height);
    imeRanges.push_back(report);
  }
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    calls.push_back("GetViewRect");
    rect = viewRect;
  }
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    calls.push_back("GetScreenInfo");
    // The scale is filled in even on a failing answer, which tests that the runtime ignores it
    // then.
    info.device_scale_factor = scale;
    return giveScreenInfo;
  }
  bool GetRootScreenRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    calls.push_back("GetRootScreenRect");
    rect = rootRect;
    return giveRootRect;
  }
  bool GetScreenPoint(CefRefPtr<CefBrowser>,
                      int viewX,
                      int viewY,
                      int& screenX,
                      int& screenY) override {
    calls.push_back("GetScreenPoint " + std::to_string(viewX) + "," + std::to_string(viewY));
    screenX = viewX + 1000;
    screenY = viewY + 2000;
    return giveScreenPoint;
  }
  // Each frame is checked against the previous copy and then becomes the new copy, so the checks
  // cover every pair of consecutive paints.
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType type,
               const RectList& dirty,
               const void* buffer,
               int w,
               int h) override {
    calls.push_back("OnPaint");
    ++paints;
    EXPECT_EQ(type, PET_VIEW);
    // The rectangles lie in the frame and cover every pixel that differs from the frame before.
    ASSERT_FALSE(dirty.empty());
    for (const CefRect& r : dirty) {
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= w &&
                  r.y + r.height <= h)
          << r.x << "," << r.y << "," << r.width << "," << r.height << " in " << w << "x" << h;
    }
    // Same size: compare pixel by pixel, and every changed pixel must fall inside some dirty
    // rectangle.
    if (w == width && h == height) {
      const auto* now = static_cast<const uint32_t*>(buffer);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          if (now[i] == frame[i])
            continue;
          bool covered = false;
          for (const CefRect& r : dirty)
            covered = covered || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
          // A failed ASSERT returns from OnPaint early, so the offending frame is not recorded.
          ASSERT_TRUE(covered) << "changed pixel " << x << "," << y << " outside the rectangles";
        }
      }
    } else {
      EXPECT_EQ(dirty, RectList{CefRect(0, 0, w, h)}) << "a new size is a whole frame";
    }
    lastDirty = dirty;
    width = w;
    height = h;
    // Copies w*h pixels so the next paint can be compared with this one.
    frame.assign(static_cast<const uint32_t*>(buffer),
                 static_cast<const uint32_t*>(buffer) + static_cast<size_t>(w) * h);
    // Only frames wider than the slot index hold it. The mask keeps the low 24 bits and drops the
    // top byte that encodeValue sets: encodeValue(0x1234567) is 0xFF234567.
    if (w > kSlotMouseX)
      paintedMouseX.push_back(static_cast<int>(slot(kSlotMouseX) & 0xFFFFFF));
  }

  IMPLEMENT_REFCOUNTING(RecordingRenderHandler);
};

// Keeps its browser from OnAfterCreated until OnBeforeClose, as a host's client would (which makes
// the cycle the runtime must cut), and records the life-span and load callbacks. UI thread only.
class RecordingClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  // Starts with a plain recording handler. Tests may replace `render` before the browser is
  // created.
  RecordingClient() : render(new RecordingRenderHandler()) {}

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return render; }

  // Holding the browser here makes client and browser refer to each other. The cycle lasts until
  // the client clears `browser` or the runtime releases the client.
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override {
    render->calls.push_back("OnAfterCreated");
    browser = created;
  }
  // Counts calls, so a close that ran this callback twice would show as 2.
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    render->calls.push_back("OnBeforeClose");
    ++beforeClose;
  }
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) override {
    render->calls.push_back(std::string("OnLoadingStateChange ") + (isLoading ? "1" : "0"));
  }
  void OnLoadStart(CefRefPtr<CefBrowser>,
                   CefRefPtr<CefFrame> frame,
                   TransitionType transition) override {
    EXPECT_TRUE(frame && frame->IsMain());
    render->calls.push_back("OnLoadStart " + std::to_string(transition));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    render->calls.push_back("OnLoadEnd " + std::to_string(status));
    // Records each loaded frame URL in order; the thread test compares this list with the URLs it
    // loaded.
    loadedUrls.push_back(frame->GetURL().ToString());
  }
  void OnLoadError(CefRefPtr<CefBrowser>,
                   CefRefPtr<CefFrame>,
                   ErrorCode code,
                   const CefString& text,
                   const CefString& failedUrl) override {
    render->calls.push_back("OnLoadError " + std::to_string(code) + " " + text.ToString() + " " +
                            failedUrl.ToString());
  }

  CefRefPtr<RecordingRenderHandler> render;
  CefRefPtr<CefBrowser> browser;
  int beforeClose = 0;
  std::vector<std::string> loadedUrls;

  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Creates a windowless browser with no parent window and returns CreateBrowser's answer. The
// refusal test expects false before CefInitialize and for a null client.
inline bool createBrowser(CefRefPtr<CefClient> client, const std::string& url) {
  CefWindowInfo info;
  info.SetAsWindowless(kNullWindowHandle);
  CefBrowserSettings settings;
  return CefBrowserHost::CreateBrowser(info, client, url, settings, nullptr, nullptr);
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    // Log and resources go into this test's own temporary directory, so no two tests share these
    // files.
    CefString(&settings.log_file) = (dir / "debug.log").u8string();
    CefString(&settings.resources_dir_path) = dir.str();
    settings.log_severity = LOGSEVERITY_VERBOSE;
    // A failed ASSERT in SetUp makes gtest skip the test body.
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  }
  // Every test ends with the runtime shut down. A test that shuts it down itself must initialise
  // it again before returning.
  void TearDown() override { CefShutdown(); }

  // Pumps the loop until `done` holds (bounded), then once more so no work is left half-way.
  static bool pumpUntil(const std::function<bool()>& done) {
    // Each try runs one message-loop step until `done` holds or waitUntil's bound runs out. The
    // extra step lets work queued by the last callback finish.
    const bool ok = tavrel::test::waitUntil(done, [] { CefDoMessageLoopWork(); });
    CefDoMessageLoopWork();
    return ok;
  }

  // A client whose browser at `url` has been created and has painted its first frame.
  CefRefPtr<RecordingClient> openBrowser(
      const std::string& url,
      CefRefPtr<RecordingClient> client = new RecordingClient()) {
    EXPECT_TRUE(createBrowser(client, url));
    // The first paint is the last callback of creation, so when this wait succeeds the browser and
    // its callbacks are all in place.
    EXPECT_TRUE(pumpUntil([&] { return client->render->paints > 0; }));
    return client;
  }

  TempDir dir;
};

// Opaque, and the mask keeps each colour channel at or below 0x7F. A background can therefore
// never equal the white, red or blue markers, whose channels reach 0xFF.
inline uint32_t background(const std::string& url) {
  return 0xFF000000u | (fnv1a32(url) & 0x007F7F7Fu);
}

}  // namespace browsertest
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_TEST_BROWSERFIXTURE_H_
