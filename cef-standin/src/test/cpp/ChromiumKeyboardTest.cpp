// Keyboard input and focus on the chromium engine, through the public CEF API: typing into a real
// page's text field, Backspace, Enter submitting its form, Tab, Ctrl and Shift, and focus.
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

constexpr auto kWait = std::chrono::seconds(30);

// Colours as OnPaint's BGRA bytes read as one little-endian word.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

bool near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance)
      return false;
  }
  return true;
}

// A form with text field #a (white, black 32px text, at 10,10 of 200x40) and, outside the form,
// field #b at 10,60. Bands of colour below report the page's state:
//   y 120-150 #a's value: "hello world" yellow, "hello wor" blue, "ok" magenta, else red;
//   y 150-180 the form's submit handler: blue once it ran with "hello wor", yellow with another;
//   y 180-210 #b: blue while focused and holding "X", else red;
//   y 210-240 document.hasFocus(): blue when true, red when false.
const char kFormPage[] = R"(<!DOCTYPE html><html><head><style>
body{margin:0;background:#00ff00}
input{position:absolute;left:10px;width:200px;height:40px;border:0;padding:0;margin:0;
  font:32px monospace;background:#fff;color:#000;outline:none}
div{position:absolute;left:0;width:320px;height:30px;background:#f00}
</style></head><body>
<form id=f><input id=a style="top:10px"></form><input id=b style="top:60px">
<div id=value style="top:120px"></div><div id=submitted style="top:150px"></div>
<div id=other style="top:180px"></div><div id=focus style="top:210px"></div>
<script>
const $ = (id) => document.getElementById(id);
function show() {
  const v = $('a').value;
  $('value').style.background = v === 'hello world' ? '#ff0' : v === 'hello wor' ? '#00f'
      : v === 'ok' ? '#f0f' : '#f00';
  $('other').style.background =
      document.activeElement === $('b') && $('b').value === 'X' ? '#00f' : '#f00';
  $('focus').style.background = document.hasFocus() ? '#00f' : '#f00';
}
$('f').addEventListener('submit', (e) => {
  e.preventDefault();
  $('submitted').style.background = $('a').value === 'hello wor' ? '#00f' : '#ff0';
});
for (const e of ['input', 'focusin', 'focusout']) document.addEventListener(e, show);
for (const e of ['focus', 'blur']) window.addEventListener(e, show);
setInterval(show, 50);
</script></body></html>)";

// Answers a 320x240 view at scale 1 and keeps the latest frame. UI thread only.
class PageClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefBrowser> browser;
  int paints = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> frame;

  uint32_t pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
      return 0;
    return frame[static_cast<size_t>(y) * width + x];
  }
  bool shows(int x, int y, uint32_t colour) const { return paints > 0 && near(pixel(x, y), colour); }
  // Dark pixels inside field #a: typed text, or a caret.
  int darkPixelsInFieldA() const {
    int dark = 0;
    for (int y = 10; y < 50; ++y) {
      for (int x = 10; x < 210; ++x)
        dark += near(pixel(x, y), 0xFF000000u, 100) ? 1 : 0;
    }
    return dark;
  }

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }

  // CefRenderHandler methods:
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 320, 240); }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType,
               const RectList&,
               const void* buffer,
               int w,
               int h) override {
    ++paints;
    width = w;
    height = h;
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    frame.assign(pixels, pixels + static_cast<size_t>(w) * h);
  }

  IMPLEMENT_REFCOUNTING(PageClient);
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

// One key as Windows reports it: key down, the character it types (if any), key up.
void press(CefRefPtr<CefBrowserHost> host, int code, uint32_t modifiers = 0, char16_t c = 0) {
  host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, code, modifiers));
  if (c)
    host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, c, modifiers, c));
  host->SendKeyEvent(keyEvent(KEYEVENT_KEYUP, code, modifiers));
}

void type(CefRefPtr<CefBrowserHost> host, const std::u16string& text) {
  for (char16_t c : text) {
    const bool letter = c >= u'a' && c <= u'z';
    press(host, letter ? c - 32 : c, 0, c);
  }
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

class ChromiumKeyboardTest : public ::testing::Test {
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

  // The form page, loaded and painted.
  CefRefPtr<CefBrowserHost> openFormPage() {
    const fs::path file = extraction / "form.html";
    std::ofstream(file) << kFormPage;
    client = new PageClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "file://" + file.string(),
                                              settings, nullptr, nullptr));
    EXPECT_TRUE(pumpUntil([&] { return client->browser && client->shows(5, 130, kRed); }));
    return client->browser ? client->browser->GetHost() : nullptr;
  }

  TempDir extraction{"tavrel-keyboard-test-"};
  bool initialized = false;
  CefRefPtr<PageClient> client;
};

TEST_F(ChromiumKeyboardTest, TypingEditsTheClickedFieldAndEnterSubmitsTheForm) {
  CefRefPtr<CefBrowserHost> host = openFormPage();
  ASSERT_TRUE(host);
  host->SetFocus(true);
  click(host, 100, 30);
  type(host, u"hello world");
  ASSERT_TRUE(pumpUntil([&] { return client->shows(5, 130, kYellow); }))
      << "the field did not get \"hello world\"";

  press(host, 0x08, 0, u'\b');  // Windows sends Backspace's character too; it types nothing
  press(host, 0x08);
  ASSERT_TRUE(pumpUntil([&] { return client->shows(5, 130, kBlue); }))
      << "two Backspaces did not leave \"hello wor\"";
  // The text shows in the field: far more dark pixels than a caret alone.
  EXPECT_TRUE(pumpUntil([&] { return client->darkPixelsInFieldA() > 300; }))
      << client->darkPixelsInFieldA() << " dark pixels in the field";

  EXPECT_TRUE(client->shows(5, 160, kRed));
  press(host, 0x0D, 0, u'\r');
  EXPECT_TRUE(pumpUntil([&] { return client->shows(5, 160, kBlue); }))
      << "Enter did not run the submit handler with \"hello wor\"";
}

TEST_F(ChromiumKeyboardTest, CtrlSelectsShiftCapitalisesAndTabMovesTheFocus) {
  CefRefPtr<CefBrowserHost> host = openFormPage();
  ASSERT_TRUE(host);
  host->SetFocus(true);
  click(host, 100, 30);
  type(host, u"hello world");
  ASSERT_TRUE(pumpUntil([&] { return client->shows(5, 130, kYellow); }));

  // Ctrl+A selects the whole value (its character, 0x01, types nothing); typing replaces it.
  press(host, 'A', EVENTFLAG_CONTROL_DOWN, 0x01);
  type(host, u"ok");
  ASSERT_TRUE(pumpUntil([&] { return client->shows(5, 130, kMagenta); }))
      << "Ctrl+A and \"ok\" did not leave \"ok\"";

  // Tab moves to #b; Shift held types a capital.
  press(host, 0x09, 0, u'\t');
  host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 0x10, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT));
  press(host, 'X', EVENTFLAG_SHIFT_DOWN, u'X');
  host->SendKeyEvent(keyEvent(KEYEVENT_KEYUP, 0x10, EVENTFLAG_IS_LEFT));
  EXPECT_TRUE(pumpUntil([&] { return client->shows(5, 190, kBlue); }))
      << "Tab and Shift+X did not put \"X\" into the focused #b";
  EXPECT_TRUE(client->shows(5, 130, kMagenta)) << "#a changed after Tab";
}

TEST_F(ChromiumKeyboardTest, AFocusedFieldShowsItsCaret) {
  CefRefPtr<CefBrowserHost> host = openFormPage();
  ASSERT_TRUE(host);
  host->SetFocus(true);
  click(host, 100, 30);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(5, 220, kBlue); }))
      << "document.hasFocus() is false";
  // The empty field: a caret is a thin dark line, present in the frames while it blinks on.
  EXPECT_TRUE(pumpUntil([&] {
    const int dark = client->darkPixelsInFieldA();
    return dark >= 20 && dark < 200;
  })) << client->darkPixelsInFieldA() << " dark pixels in the empty field";
}

}  // namespace
