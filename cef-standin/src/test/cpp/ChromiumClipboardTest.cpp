// Copy, cut and paste of real pages on the chromium engine through the desktop's clipboard: with
// a private Xvfb another X client (xclip) reads what pages copy and gives what they paste; without
// a display, pages still copy and paste among themselves.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"
#include "XServer.h"
#include "include/cef_display_handler.h"

namespace {

using namespace chromiumtest;

// Text at the top, a field, a paragraph whose copy the page answers itself, a password field. The
// title reports the field's value and the text of the last paste event the page saw.
const char kClipboardPage[] = R"(<!DOCTYPE html><html><head><style>
body{margin:0;font:20px monospace} p{position:absolute;left:10px;margin:0}
input{position:absolute;left:10px;width:280px;height:30px;font:20px monospace}
</style></head><body>
<p id=text style="top:10px">copy me please</p>
<input id=field style="top:50px">
<p id=custom style="top:100px">custom copy</p>
<input id=secret type=password value=hunter2 style="top:140px">
<script>
const $ = (id) => document.getElementById(id);
let pasted = '';
let copies = 0;
const show = () => {
  document.title = 'field:' + $('field').value + '|pasted:' + pasted + (copies ? '|copies:' + copies : '');
};
document.addEventListener('copy', () => { ++copies; show(); });
$('field').addEventListener('input', show);
document.addEventListener('paste', (e) => { pasted = e.clipboardData.getData('text/plain'); show(); });
$('custom').addEventListener('copy', (e) => {
  e.clipboardData.setData('text/plain', 'the page says hi');
  e.preventDefault();
});
function selectText(id) {
  const range = document.createRange();
  range.selectNodeContents($(id));
  getSelection().removeAllRanges();
  getSelection().addRange(range);
}
show();
</script></body></html>)";

class TitleClient : public RecordingClient, public CefDisplayHandler {
 public:
  std::string title;

  // CefClient methods:
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

  // CefDisplayHandler methods:
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& value) override {
    title = value.ToString();
  }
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

// Ctrl+<letter> as Windows reports it: key down, the control character, key up.
void pressCtrl(CefRefPtr<CefBrowserHost> host, char letter) {
  const uint32_t ctrl = EVENTFLAG_CONTROL_DOWN;
  const char16_t control = static_cast<char16_t>(letter - 'A' + 1);
  host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, letter, ctrl));
  host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, control, ctrl, control));
  host->SendKeyEvent(keyEvent(KEYEVENT_KEYUP, letter, ctrl));
}

class ChromiumClipboardTest : public ChromiumEngineTest {
 protected:
  void SetUp() override {
    if (!xtest::installed("Xvfb") || !xtest::installed("xclip"))
      GTEST_SKIP() << "needs Xvfb and xclip";
    server = std::make_unique<xtest::XvfbServer>();
    ASSERT_TRUE(server->running());
    ChromiumEngineTest::SetUp();
  }
  void TearDown() override {
    ChromiumEngineTest::TearDown();
    server.reset();
  }

  CefRefPtr<TitleClient> openPage() {
    CefRefPtr<TitleClient> client = new TitleClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(),
                                              writePage("clipboard.html", kClipboardPage),
                                              settings, nullptr, nullptr));
    EXPECT_TRUE(pumpUntil([&] { return client->sawPrefix("end:") && client->title == "field:|pasted:"; }))
        << "title \"" << client->title << "\"";
    if (client->browser)
      client->browser->GetHost()->SetFocus(true);
    return client;
  }

  // Runs `script` in the page and waits until it has run (scripts and input travel apart), then
  // shows the page's state in the title again.
  void run(TitleClient& client, const std::string& script) {
    const std::string marker = "ran:" + std::to_string(++scripts);
    client.browser->GetMainFrame()->ExecuteJavaScript(
        script + "; document.title = '" + marker + "'", "", 0);
    EXPECT_TRUE(pumpUntil([&] { return client.title == marker; })) << script;
    client.browser->GetMainFrame()->ExecuteJavaScript("show()", "", 0);
    EXPECT_TRUE(pumpUntil([&] { return client.title != marker; }));
  }

  bool titleBecomes(TitleClient& client, const std::string& expected) {
    const bool seen = pumpUntil([&] { return client.title == expected; });
    if (!seen)
      ADD_FAILURE() << "title \"" << client.title << "\", expected \"" << expected << "\"";
    return seen;
  }

  // Pumps until xclip reads `expected` from `selection`.
  bool xclipReads(const std::string& selection, const std::string& expected) {
    std::optional<std::string> last;
    const bool seen = pumpUntil([&] {
      CefDoMessageLoopWork();
      last = xtest::xclipRead(selection);
      return last == expected;
    });
    if (!seen)
      ADD_FAILURE() << "xclip read " << (last ? "\"" + *last + "\"" : "nothing") << " from "
                    << selection << ", expected \"" << expected << "\"";
    return seen;
  }

  std::unique_ptr<xtest::XvfbServer> server;
  int scripts = 0;
};

TEST_F(ChromiumClipboardTest, WhatAPageCopiesOrCutsOtherClientsRead) {
  CefRefPtr<TitleClient> client = openPage();
  ASSERT_TRUE(client->browser);
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();

  // Ctrl+C on selected text.
  run(*client, "selectText('text')");
  pressCtrl(host, 'C');
  EXPECT_TRUE(titleBecomes(*client, "field:|pasted:|copies:1"));
  EXPECT_TRUE(xclipReads("clipboard", "copy me please"));

  // The frame's Copy, where the page answers the copy with its own text.
  run(*client, "selectText('custom')");
  client->browser->GetMainFrame()->Copy();
  EXPECT_TRUE(xclipReads("clipboard", "the page says hi"));

  // A password field's text never leaves it.
  run(*client, "$('secret').focus(); $('secret').select()");
  pressCtrl(host, 'C');
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ("the page says hi", xtest::xclipRead("clipboard"));

  // Ctrl+X cuts from the field: the text leaves it for the clipboard.
  run(*client, "$('field').focus(); $('field').value = 'keep cut'; $('field').setSelectionRange(5, 8)");
  pressCtrl(host, 'X');
  EXPECT_TRUE(xclipReads("clipboard", "cut"));
  EXPECT_TRUE(pumpUntil([&] { return client->title.rfind("field:keep |pasted:|", 0) == 0; }))
      << "title \"" << client->title << "\"";

  // Text the user selects with the mouse becomes PRIMARY (a double click selects a word).
  CefMouseEvent event;
  event.x = 20;
  event.y = 20;
  host->SendMouseMoveEvent(event, false);
  host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
  host->SendMouseClickEvent(event, MBT_LEFT, false, 2);
  host->SendMouseClickEvent(event, MBT_LEFT, true, 2);
  EXPECT_TRUE(xclipReads("primary", "copy"));
}

TEST_F(ChromiumClipboardTest, WhatAnotherClientPutsOnTheClipboardIsPasted) {
  CefRefPtr<TitleClient> client = openPage();
  ASSERT_TRUE(client->browser);
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  run(*client, "$('field').focus()");

  // Ctrl+V: the page's paste listener sees the text, and the field takes it.
  ASSERT_TRUE(xtest::xclipWrite("clipboard", "from xclip \xE2\x9C\x93"));
  pressCtrl(host, 'V');
  EXPECT_TRUE(titleBecomes(*client, "field:from xclip \xE2\x9C\x93|pasted:from xclip \xE2\x9C\x93"));

  // The frame's Paste reads the clipboard again.
  ASSERT_TRUE(xtest::xclipWrite("clipboard", " and more"));
  client->browser->GetMainFrame()->Paste();
  EXPECT_TRUE(titleBecomes(*client, "field:from xclip \xE2\x9C\x93 and more|pasted: and more"));
}

// Without a display the engine's pages share a clipboard in memory.
class ChromiumClipboardWithoutDisplayTest : public ChromiumEngineTest {
 protected:
  void SetUp() override {
    if (const char* display = std::getenv("DISPLAY"))
      previous = display;
    ::unsetenv("DISPLAY");
    ChromiumEngineTest::SetUp();
  }
  void TearDown() override {
    ChromiumEngineTest::TearDown();
    if (previous)
      ::setenv("DISPLAY", previous->c_str(), 1);
  }

  std::optional<std::string> previous;
};

TEST_F(ChromiumClipboardWithoutDisplayTest, PagesCopyAndPasteAmongThemselves) {
  const std::string url = writePage("clipboard.html", kClipboardPage);
  auto open = [&] {
    CefRefPtr<TitleClient> client = new TitleClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, settings, nullptr, nullptr));
    EXPECT_TRUE(pumpUntil([&] { return client->title == "field:|pasted:"; }));
    return client;
  };
  CefRefPtr<TitleClient> from = open();
  CefRefPtr<TitleClient> to = open();
  ASSERT_TRUE(from->browser && to->browser);
  from->browser->GetMainFrame()->ExecuteJavaScript(
      "selectText('text'); document.title = 'selected'", "", 0);
  ASSERT_TRUE(pumpUntil([&] { return from->title == "selected"; }));
  pressCtrl(from->browser->GetHost(), 'C');
  ASSERT_TRUE(pumpUntil([&] { return from->title == "field:|pasted:|copies:1"; }));
  to->browser->GetHost()->SetFocus(true);
  to->browser->GetMainFrame()->ExecuteJavaScript("$('field').focus(); show()", "", 0);
  pumpFor(std::chrono::milliseconds(300));
  pressCtrl(to->browser->GetHost(), 'V');
  EXPECT_TRUE(pumpUntil([&] { return to->title == "field:copy me please|pasted:copy me please"; }))
      << "title \"" << to->title << "\"";
}

}  // namespace
