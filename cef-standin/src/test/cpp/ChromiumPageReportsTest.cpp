// What a real page reports beyond its loads, on the chromium engine: its title, whatever text it
// holds, and the cursor, which follows real input only.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"
#include "include/cef_display_handler.h"
#include "include/cef_resource_handler.h"
#include "include/cef_scheme.h"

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

// Serves "/page" (a page fetching "/bad" and "/good") and answers "/bad" with a header name holding
// a space, which Chromium refuses to fulfil. Any thread.
class RefusedResponses : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>,
                                       CefRefPtr<CefFrame>,
                                       const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    const std::string url = request->GetURL().ToString();
    if (url.find("/page") != std::string::npos)
      return new Answer("text/html",
                        "<html><body><script>"
                        "fetch('/bad').then(() => 'bad served', () => 'bad failed')"
                        ".then(bad => fetch('/good').then(r => r.text())"
                        ".then(good => { document.title = bad + ' ' + good; }));"
                        "</script></body></html>",
                        false);
    return new Answer("text/plain", "good", url.find("/bad") != std::string::npos);
  }

 private:
  class Answer : public CefResourceHandler {
   public:
    Answer(std::string mime, std::string body, bool badHeader)
        : mime(std::move(mime)), body(std::move(body)), badHeader(badHeader) {}
    bool Open(CefRefPtr<CefRequest>, bool& handleNow, CefRefPtr<CefCallback>) override {
      handleNow = true;
      return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
      response->SetMimeType(mime);
      if (badHeader) {
        CefResponse::HeaderMap headers;
        headers.emplace("Bad Name", "x");
        response->SetHeaderMap(headers);
      }
      length = static_cast<int64_t>(body.size());
    }
    bool Read(void* out, int max, int& read, CefRefPtr<CefResourceReadCallback>) override {
      read = static_cast<int>(std::min<size_t>(max, body.size() - offset));
      std::memcpy(out, body.data() + offset, read);
      offset += read;
      return read > 0;
    }
    void Cancel() override {}

   private:
    const std::string mime;
    const std::string body;
    const bool badHeader;
    size_t offset = 0;
    IMPLEMENT_REFCOUNTING(Answer);
  };
  IMPLEMENT_REFCOUNTING(RefusedResponses);
};

// A served response Chromium refuses fails the page's fetch instead of leaving it waiting; the
// next request is served as usual.
TEST_F(ChromiumPageReportsTest, AServedResponseChromiumRefusesFailsTheFetch) {
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "app.test", new RefusedResponses()));
  CefRefPtr<ReportingClient> client = new ReportingClient();
  CefWindowInfo info;
  info.SetAsWindowless(kNullWindowHandle);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "https://app.test/page",
                                            CefBrowserSettings(), nullptr, nullptr));
  EXPECT_TRUE(pumpUntil([&] {
    return !client->titles.empty() && client->titles.back() == "bad failed good";
  })) << (client->titles.empty() ? std::string("no title") : client->titles.back());
  EXPECT_TRUE(logHas("served response refused"));
  CefClearSchemeHandlerFactories();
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
