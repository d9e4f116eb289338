// Input-method composition on the chromium engine, through CefBrowserHost's Ime* calls: a
// composition reaches the focused field as DOM composition events, a commit replaces it, a cancel
// leaves nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

namespace fs = std::filesystem;
using tavrel::test::TempDir;

// Time limit that pumpUntil hands to waitUntil for each condition a test waits on.
constexpr auto kWait = std::chrono::seconds(40);
// Matches the page's '#00c800' as OnPaint's BGRA bytes read as one little-endian word; kRed
// matches '#f00', the colour every band starts with.
constexpr uint32_t kGreen = 0xFF00C800u;
constexpr uint32_t kRed = 0xFFFF0000u;

// Compares only the low three bytes and ignores alpha, since the shift stops before 24. For
// example, 0xFF00C800 against 0xFF10B800 differs by 0, 16 and 16, all within 24, so they count as
// near.
bool near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance)
      return false;
  }
  return true;
}

// Field #f at (10,10) of 300x40. Bands at x 0-320:
//   y 60-80   green once a compositionupdate carried "にほん" while the field showed it;
//   y 80-100  green once the value is "日本" after a compositionend;
//   y 100-120 green once a composition ended with the field empty again (a cancel).
const char kImePage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body{margin:0;background:#fff}
input{position:absolute;left:10px;top:10px;width:300px;height:40px;font:24px sans-serif}
div{position:absolute;left:0;width:320px;height:20px;background:#f00}
</style></head><body><input id=f>
<div id=update style="top:60px"></div><div id=commit style="top:80px"></div>
<div id=cancel style="top:100px"></div>
<script>
const f = document.getElementById('f');
const green = (id) => { document.getElementById(id).style.background = '#00c800'; };
f.addEventListener('compositionupdate', (e) => {
  if (e.data === 'にほん') setTimeout(() => { if (f.value === 'にほん') green('update'); }, 0);
});
f.addEventListener('compositionend', () => setTimeout(() => {
  if (f.value === '日本') green('commit');
  if (f.value === '') green('cancel');
}, 0));
f.addEventListener('input', () => { if (f.value === '日本') green('commit'); });
</script></body></html>)";

// A 320x240 view at scale 1 keeping the latest frame. UI thread only.
class ImeClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefBrowser> browser;
  int width = 0;
  std::vector<uint32_t> frame;

  // Returns false before the first paint. Otherwise it reads row y at offset y*width+x; for (5,70)
  // in a 320-wide frame, that is index 22405.
  bool shows(int x, int y, uint32_t colour) const {
    if (frame.empty() || static_cast<size_t>(y) * width + x >= frame.size())
      return false;
    return near(frame[static_cast<size_t>(y) * width + x], colour);
  }

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }
  // A fixed 320x240 view holds the field and all three bands, which end at y 120.
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 320, 240); }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType,
               const RectList&,
               const void* buffer,
               int w,
               int h) override {
    // Copies all w*h pixels so that shows can read the latest frame between paints, using width
    // for the row stride.
    width = w;
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    frame.assign(pixels, pixels + static_cast<size_t>(w) * h);
  }

  IMPLEMENT_REFCOUNTING(ImeClient);
};

class ChromiumImeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dist = TAVREL_DIST_DIR;
    if (!fs::exists(dist / "chromium"))
      GTEST_SKIP() << "no Chromium linked in " << dist;
    // The helper and resources are linked into the temporary directory so that the settings below
    // can point there. The chromium link targets the resolved real path.
    fs::create_symlink(fs::canonical(dist / "chromium"), extraction / "chromium");
    fs::create_symlink(dist / "tavrel-helper", extraction / "tavrel-helper");
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    settings.no_sandbox = 1;
    CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
    CefString(&settings.resources_dir_path) = extraction.str();
    CefString(&settings.log_file) = (extraction / "debug.log").string();
    // initialized is set only after a successful CefInitialize, so TearDown calls CefShutdown only
    // when there is something to shut down.
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    initialized = true;
  }

  void TearDown() override {
    // The browser is closed before CefShutdown. The log is printed only when a test has failed, to
    // show what the engine reported.
    if (client && client->browser)
      client->browser->GetHost()->CloseBrowser(true);
    if (initialized)
      CefShutdown();
    if (HasFailure()) {
      for (const std::string& line : tavrel::test::readLines(extraction / "debug.log"))
        std::cout << "debug.log: " << line << "\n";
    }
  }

  bool pumpUntil(const std::function<bool()>& done) {
    // Runs CefDoMessageLoopWork repeatedly until done returns true or kWait runs out. Nothing
    // happens in the browser without this pumping.
    return tavrel::test::waitUntil(done, [] { CefDoMessageLoopWork(); }, kWait);
  }

  // The page, loaded and painted, with the field focused.
  CefRefPtr<CefBrowserHost> openPage() {
    const fs::path file = extraction / "ime.html";
    std::ofstream(file) << kImePage;
    client = new ImeClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "file://" + file.string(),
                                              settings, nullptr, nullptr));
    // A red update band at (5,70) shows that the page has loaded and been painted before any input
    // is sent.
    EXPECT_TRUE(pumpUntil([&] { return client->browser && client->shows(5, 70, kRed); }));
    // If no browser was created, the host is null and each test's ASSERT_TRUE stops there.
    if (!client->browser)
      return nullptr;
    CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
    // A press and release at (100,30) fall inside the field's box at x 10-310 and y 10-50. This
    // focuses the field so that composition events reach it.
    host->SetFocus(true);
    CefMouseEvent event;
    event.x = 100;
    event.y = 30;
    host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
    host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
    return host;
  }

  TempDir extraction{"tavrel-ime-test-"};
  bool initialized = false;
  CefRefPtr<ImeClient> client;
};

std::vector<CefCompositionUnderline> underlined(uint32_t length) {
  CefCompositionUnderline underline;
  // A single black underline spans the whole composition: for "にほん", length 3 gives the range 0 to
  // 3.
  underline.range = CefRange(0, length);
  underline.color = 0xFF000000u;
  return {underline};
}

TEST_F(ChromiumImeTest, ACompositionShowsInTheFieldAndIsCommittedAsOtherText) {
  CefRefPtr<CefBrowserHost> host = openPage();
  ASSERT_TRUE(host);
  // There is no replacement range, and the selection is a caret after the third character, at the
  // composition's end.
  host->ImeSetComposition(CefString(u"にほん"), underlined(3), CefRange::InvalidRange(),
                          CefRange(3, 3));
  ASSERT_TRUE(pumpUntil([&] { return client->shows(5, 70, kGreen); }))
      << "no compositionupdate with にほん in the field";
  // The commit replaces the pending "にほん" with "日本". A relative cursor position of 0 leaves the
  // caret after the inserted text.
  host->ImeCommitText(CefString(u"日本"), CefRange::InvalidRange(), 0);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(5, 90, kGreen); })) << "value is not 日本";
  // A compositionend seen with an empty value would have turned the cancel band at y 110 green. A
  // red band there means the value never passed through empty.
  EXPECT_TRUE(client->shows(5, 110, kRed)) << "the field was emptied on the way";
}

TEST_F(ChromiumImeTest, ACancelledCompositionLeavesNothing) {
  CefRefPtr<CefBrowserHost> host = openPage();
  ASSERT_TRUE(host);
  host->ImeSetComposition(CefString(u"にほん"), underlined(3), CefRange::InvalidRange(),
                          CefRange(3, 3));
  ASSERT_TRUE(pumpUntil([&] { return client->shows(5, 70, kGreen); }));
  // Cancelling should end the composition with the field empty, which turns the cancel band green
  // while the commit band stays red.
  host->ImeCancelComposition();
  EXPECT_TRUE(pumpUntil([&] { return client->shows(5, 110, kGreen); }))
      << "the field is not empty after the cancel";
  EXPECT_TRUE(client->shows(5, 90, kRed));
}

}  // namespace
