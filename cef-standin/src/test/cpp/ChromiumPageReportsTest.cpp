// What a real page reports beyond its loads, on the chromium engine: its title, whatever text it
// holds, and the cursor, which follows real input only.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"
#include "include/cef_display_handler.h"

namespace {

using namespace chromiumtest;

// Records titles and cursors beside what RecordingClient records. UI thread only.
class ReportingClient : public RecordingClient, public CefDisplayHandler {
 public:
  std::vector<std::string> titles;
  std::vector<cef_cursor_type_t> cursors;

  // CefClient methods:
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

  // CefDisplayHandler methods:
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    titles.push_back(title.ToString());
  }
  bool OnCursorChange(CefRefPtr<CefBrowser>,
                      CefCursorHandle,
                      cef_cursor_type_t type,
                      const CefCursorInfo&) override {
    cursors.push_back(type);
    return true;
  }
};

class ChromiumPageReportsTest : public ChromiumEngineTest {
 protected:
  // A browser on `url` that has loaded and painted something.
  CefRefPtr<ReportingClient> openReporting(const std::string& url) {
    CefRefPtr<ReportingClient> client = new ReportingClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, settings, nullptr, nullptr));
    EXPECT_TRUE(pumpUntil([&] { return client->sawPrefix("end:") && client->paints > 0; }));
    return client;
  }

  void moveTo(ReportingClient& client, int x, int y) {
    CefMouseEvent event;
    event.x = x;
    event.y = y;
    client.browser->GetHost()->SendMouseMoveEvent(event, false);
  }
};

// Chromium writes half a surrogate pair in a page's string as a lone \u escape, which a strict JSON
// parser refuses; the title still arrives, with U+FFFD in its place.
TEST_F(ChromiumPageReportsTest, ATitleWithHalfASurrogatePairArrives) {
  CefRefPtr<ReportingClient> client = openReporting(writePage(
      "title.html",
      "<html><head><title>start</title></head><body><script>"
      "document.title = 'a' + String.fromCharCode(0xD800) + 'b' + String.fromCharCode(0xDC00);"
      "</script></body></html>"));
  const std::string expected = "a\xEF\xBF\xBD" "b\xEF\xBF\xBD";
  EXPECT_TRUE(pumpUntil([&] {
    return !client->titles.empty() && client->titles.back() == expected;
  })) << (client->titles.empty() ? std::string("no title") : client->titles.back());
}

// A page that dispatches pointer events itself moves no pointer: the cursor stays as it was, and
// real moves report each change once. The elements keep clear of the view's origin, where Chromium
// may place its pointer by itself (over the page's default cursor, which is no change).
TEST_F(ChromiumPageReportsTest, TheCursorFollowsRealInputOnly) {
  CefRefPtr<ReportingClient> client = openReporting(writePage(
      "cursor.html",
      "<html><head><style>body{margin:0}"
      "#hand{position:absolute;left:0;top:120px;width:100px;height:100px;cursor:pointer}"
      "#cross{position:absolute;left:150px;top:120px;width:100px;height:100px;cursor:crosshair}"
      "</style></head><body><div id=hand></div><div id=cross></div><script>"
      "let n = 0;"
      "setInterval(() => {"
      "  for (let i = 0; i < 20; ++i) {"
      "    const target = document.getElementById(++n % 2 ? 'hand' : 'cross');"
      "    for (const type of ['mousemove', 'mouseover', 'mousedown', 'mouseup'])"
      "      target.dispatchEvent(new MouseEvent(type, {bubbles: true, clientX: 10, clientY: 10}));"
      "  }"
      "}, 1);"
      "</script></body></html>"));
  pumpFor(std::chrono::milliseconds(1500));
  EXPECT_TRUE(client->cursors.empty()) << client->cursors.size() << " cursor changes, no input";

  client->cursors.clear();
  moveTo(*client, 200, 170);
  ASSERT_TRUE(pumpUntil([&] { return !client->cursors.empty(); }));
  moveTo(*client, 210, 180);  // the same cursor: nothing to report
  moveTo(*client, 50, 170);
  ASSERT_TRUE(pumpUntil([&] { return client->cursors.size() >= 2; }));
  pumpFor(std::chrono::milliseconds(1000));
  EXPECT_EQ((std::vector<cef_cursor_type_t>{CT_CROSS, CT_HAND}), client->cursors);
}

}  // namespace
