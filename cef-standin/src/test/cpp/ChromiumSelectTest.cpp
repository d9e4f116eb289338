// Dropdowns on the chromium engine, through the public CEF API: a <select>'s list shows as a popup
// widget (OnPopupShow, OnPopupSize, OnPaint PET_POPUP), takes the mouse and keys while open, and a
// choice sets the value and fires change once.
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

constexpr auto kWait = std::chrono::seconds(40);

bool near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance)
      return false;
  }
  return true;
}

// The engine's list rows for 16px text (round(16 x 1.15) + 4), below a 1px border.
constexpr int kRowHeight = 22;

constexpr uint32_t kGreen = 0xFF00C800u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFC800u;

// Two selects of 30 options "Row 0".."Row 29" (16px text): #top at (10,10) of 150x24 and #low at
// (10,210) of 150x24 in a 320x240 view. Bands report the page's state:
//   y 60-80  #top's value: green "r2", blue "r0", yellow "r29", else red;
//   y 80-100 "change" events of #top: green after exactly one, red for none, blue for more;
//   y 100-120 "input" events of #top: green after exactly one, else red;
//   y 120-140 #low's value: green from "r2" on, else red.
const char kSelectPage[] = R"(<!DOCTYPE html><html><head><style>
body{margin:0;background:#fff}
select{position:absolute;left:10px;width:150px;height:24px;font:16px sans-serif;margin:0}
div{position:absolute;left:200px;width:120px;height:20px;background:#f00}
</style></head><body>
<select id=top style="top:10px"></select><select id=low style="top:210px"></select>
<div id=value style="top:60px"></div><div id=changes style="top:80px"></div>
<div id=inputs style="top:100px"></div><div id=lowvalue style="top:120px"></div>
<script>
const $ = (id) => document.getElementById(id);
for (const s of [$('top'), $('low')])
  for (let i = 0; i < 30; ++i) s.add(new Option('Row ' + i, 'r' + i));
let changes = 0, inputs = 0;
function show() {
  const v = $('top').value;
  $('value').style.background = v === 'r2' ? '#00c800' : v === 'r0' ? '#00f' : v === 'r29' ? '#ffc800' : '#f00';
  $('changes').style.background = changes === 1 ? '#00c800' : changes === 0 ? '#f00' : '#00f';
  $('inputs').style.background = inputs === 1 ? '#00c800' : '#f00';
  $('lowvalue').style.background = $('low').selectedIndex >= 2 ? '#00c800' : '#f00';
}
$('top').addEventListener('change', () => { ++changes; show(); });
$('top').addEventListener('input', () => { ++inputs; show(); });
$('low').addEventListener('change', show);
show();
</script></body></html>)";

// A 320x240 view at `scale`; keeps the latest view frame and popup state. UI thread only.
class SelectClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefBrowser> browser;
  float scale = 1.0f;
  int viewPaints = 0;
  int width = 0;
  std::vector<uint32_t> view;
  bool popupShown = false;
  int popupShows = 0;
  CefRect popupRect;
  int popupPaints = 0;
  int popupWidth = 0;
  int popupHeight = 0;
  std::vector<uint32_t> popup;

  uint32_t pixel(int x, int y) const {
    const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    if (view.empty() || px >= width || static_cast<size_t>(py) * width + px >= view.size())
      return 0;
    return view[static_cast<size_t>(py) * width + px];
  }
  bool shows(int x, int y, uint32_t colour) const { return near(pixel(x, y), colour); }
  // Dark pixels (text) in the popup's pixel rows [y0, y1).
  int darkPopupPixels(int y0, int y1) const {
    int dark = 0;
    for (int y = std::max(0, y0); y < std::min(popupHeight, y1); ++y) {
      for (int x = 0; x < popupWidth; ++x)
        dark += near(popup[static_cast<size_t>(y) * popupWidth + x], 0xFF000000u, 90) ? 1 : 0;
    }
    return dark;
  }

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }

  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 320, 240); }
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    info.device_scale_factor = scale;
    return true;
  }
  void OnPopupShow(CefRefPtr<CefBrowser>, bool show) override {
    popupShown = show;
    popupShows += show ? 1 : 0;
    if (!show)
      popupPaints = 0;
  }
  void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& rect) override { popupRect = rect; }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType type,
               const RectList&,
               const void* buffer,
               int w,
               int h) override {
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    if (type == PET_POPUP) {
      ++popupPaints;
      popupWidth = w;
      popupHeight = h;
      popup.assign(pixels, pixels + static_cast<size_t>(w) * h);
      return;
    }
    ++viewPaints;
    width = w;
    view.assign(pixels, pixels + static_cast<size_t>(w) * h);
  }

  IMPLEMENT_REFCOUNTING(SelectClient);
};

CefKeyEvent keyEvent(cef_key_event_type_t type, int code, uint32_t modifiers, char16_t c = 0) {
  CefKeyEvent event;
  event.type = type;
  event.windows_key_code = code;
  event.modifiers = modifiers;
  event.character = c;
  event.unmodified_character = c;
  return event;
}

void press(CefRefPtr<CefBrowserHost> host, int code, uint32_t modifiers = 0, char16_t c = 0) {
  host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, code, modifiers));
  if (c)
    host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, c, modifiers, c));
  host->SendKeyEvent(keyEvent(KEYEVENT_KEYUP, code, modifiers));
}

void click(CefRefPtr<CefBrowserHost> host, int x, int y) {
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  host->SendMouseMoveEvent(event, false);
  event.modifiers = EVENTFLAG_LEFT_MOUSE_BUTTON;
  host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
}

class ChromiumSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dist = TAVREL_DIST_DIR;
    if (!fs::exists(dist / "chromium"))
      GTEST_SKIP() << "no Chromium linked in " << dist;
    fs::create_symlink(fs::canonical(dist / "chromium"), extraction / "chromium");
    fs::create_symlink(dist / "tavrel-helper", extraction / "tavrel-helper");
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    settings.no_sandbox = 1;
    CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
    CefString(&settings.resources_dir_path) = extraction.str();
    CefString(&settings.log_file) = (extraction / "debug.log").string();
    settings.log_severity = LOGSEVERITY_VERBOSE;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    initialized = true;
  }

  void TearDown() override {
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
    return tavrel::test::waitUntil(done, [] { CefDoMessageLoopWork(); }, kWait);
  }

  CefRefPtr<CefBrowserHost> openPage(float scale = 1.0f) {
    const fs::path file = extraction / "select.html";
    std::ofstream(file) << kSelectPage;
    client = new SelectClient();
    client->scale = scale;
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "file://" + file.string(),
                                              settings, nullptr, nullptr));
    EXPECT_TRUE(pumpUntil([&] { return client->browser && client->shows(210, 70, kBlue); }));
    return client->browser ? client->browser->GetHost() : nullptr;
  }

  // Opens #top by a click and waits for the list's first rows to be painted.
  void openTop(CefRefPtr<CefBrowserHost> host) {
    click(host, 60, 22);
    ASSERT_TRUE(pumpUntil([&] {
      return client->popupShown && client->popupPaints > 0 && client->darkPopupPixels(0, client->popupHeight) > 20;
    })) << "no list painted: shown " << client->popupShown << ", " << client->popupPaints
        << " paints, " << client->darkPopupPixels(0, client->popupHeight) << " dark pixels";
  }

  TempDir extraction{"tavrel-select-test-"};
  bool initialized = false;
  CefRefPtr<SelectClient> client;
};

TEST_F(ChromiumSelectTest, AClickOpensTheListBelowAndTheThirdRowIsChosenOnce) {
  CefRefPtr<CefBrowserHost> host = openPage();
  ASSERT_TRUE(host);
  openTop(host);
  const CefRect rect = client->popupRect;
  EXPECT_EQ(10, rect.x);
  EXPECT_EQ(34, rect.y);  // right below the select
  EXPECT_EQ(150, rect.width);
  EXPECT_EQ(240 - 34, rect.height);  // 30 rows do not fit: the room below
  EXPECT_EQ(rect.width, client->popupWidth);
  EXPECT_EQ(rect.height, client->popupHeight);

  const int rowHeight = kRowHeight;
  click(host, rect.x + 40, rect.y + 1 + rowHeight * 2 + rowHeight / 2);
  ASSERT_TRUE(pumpUntil([&] { return !client->popupShown; })) << "the list stayed open";
  EXPECT_TRUE(pumpUntil([&] {
    return client->shows(210, 70, kGreen) && client->shows(210, 90, kGreen) &&
           client->shows(210, 110, kGreen);
  })) << "value r2 with one change and one input expected";
}

TEST_F(ChromiumSelectTest, EscapeAndAClickOutsideCloseItUnchanged) {
  CefRefPtr<CefBrowserHost> host = openPage();
  ASSERT_TRUE(host);
  host->SetFocus(true);
  openTop(host);
  press(host, 0x28);  // Down: highlight only
  press(host, 0x1B);  // Escape
  ASSERT_TRUE(pumpUntil([&] { return !client->popupShown; })) << "Escape left the list open";

  openTop(host);
  click(host, 250, 200);  // outside
  ASSERT_TRUE(pumpUntil([&] { return !client->popupShown; })) << "a click outside left it open";
  EXPECT_EQ(2, client->popupShows);
  EXPECT_TRUE(client->shows(210, 90, kRed)) << "a change event fired";
}

TEST_F(ChromiumSelectTest, KeysAloneOpenScrollAndChooseAndTheLowSelectOpensUpward) {
  CefRefPtr<CefBrowserHost> host = openPage();
  ASSERT_TRUE(host);
  host->SetFocus(true);
  click(host, 250, 200);
  press(host, 0x09, 0, u'\t');                      // focus #top
  press(host, 0x28, EVENTFLAG_ALT_DOWN);            // Alt+Down opens
  ASSERT_TRUE(pumpUntil([&] { return client->popupShown && client->popupPaints > 0; }));
  press(host, 0x23);                                // End: the last row, scrolled into view
  press(host, 0x0D, 0, u'\r');                      // Enter chooses it
  ASSERT_TRUE(pumpUntil([&] { return !client->popupShown; }));
  EXPECT_TRUE(pumpUntil([&] { return client->shows(210, 70, kYellow); })) << "r29 not chosen";

  // #low sits at the bottom: its list opens above it.
  click(host, 60, 222);
  ASSERT_TRUE(pumpUntil([&] { return client->popupShown && client->popupPaints > 0; }));
  EXPECT_EQ(210, client->popupRect.y + client->popupRect.height);
  const int rowHeight = kRowHeight;
  // The wheel scrolls the list, not the page, and the list stays open; its top row is then one
  // past the first rows.
  const std::vector<uint32_t> before = client->popup;
  CefMouseEvent inside;
  inside.x = 60;
  inside.y = client->popupRect.y + 20;
  host->SendMouseMoveEvent(inside, false);
  host->SendMouseWheelEvent(inside, 0, -4 * rowHeight);
  ASSERT_TRUE(pumpUntil([&] { return client->popup != before; })) << "the list did not scroll";
  // Let a smooth scroll settle.
  tavrel::test::waitUntil([] { return false; }, [] { CefDoMessageLoopWork(); },
                          std::chrono::milliseconds(800));
  EXPECT_TRUE(client->popupShown);
  click(host, 60, client->popupRect.y + 1 + rowHeight / 2);
  ASSERT_TRUE(pumpUntil([&] { return !client->popupShown; }));
  EXPECT_TRUE(pumpUntil([&] { return client->shows(210, 130, kGreen); }))
      << "the top row of the scrolled list was not chosen";
}

TEST_F(ChromiumSelectTest, AtScaleTwoTheListIsPaintedAtTwiceItsSize) {
  CefRefPtr<CefBrowserHost> host = openPage(2.0f);
  ASSERT_TRUE(host);
  openTop(host);
  EXPECT_EQ(client->popupRect.width * 2, client->popupWidth);
  EXPECT_EQ(client->popupRect.height * 2, client->popupHeight);
}

}  // namespace
