// Page text in the chromium engine's log: a page that shows huge alerts in a loop (each dismissed,
// and logged as dismissed) leaves a few hundred bytes of each in debug.log, cut at a character
// boundary and marked as cut. (Chromium itself hands on the first 10240 characters of a message.)
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

namespace fs = std::filesystem;
using tavrel::test::TempDir;

constexpr auto kWait = std::chrono::seconds(60);

// Twenty alerts of 2^20 euro signs (3 bytes of UTF-8 each), then the title "done".
const char kAlertsPage[] = R"(<!DOCTYPE html><html><body><script>
const message = '\u20ac'.repeat(1 << 20);
for (let i = 0; i < 20; ++i) alert(message);
document.title = 'done';
</script></body></html>)";

// Records the page's title. UI thread only.
class TitleClient : public CefClient,
                    public CefLifeSpanHandler,
                    public CefDisplayHandler,
                    public CefRenderHandler {
 public:
  CefRefPtr<CefBrowser> browser;
  std::string title;

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { browser = nullptr; }

  // CefDisplayHandler methods:
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& t) override { title = t.ToString(); }

  // CefRenderHandler methods:
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 64, 48); }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int)
      override {}

  IMPLEMENT_REFCOUNTING(TitleClient);
};

class ChromiumPageTextTest : public ::testing::Test {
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
    // As the product logs: verbose, so the dismissed dialogs' lines are written.
    settings.log_severity = LOGSEVERITY_VERBOSE;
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
  }

  bool pumpUntil(const std::function<bool()>& done) {
    return tavrel::test::waitUntil(
        done, [] { CefDoMessageLoopWork(); }, kWait);
  }

  TempDir extraction{"tavrel-chromium-text-"};
  CefRefPtr<TitleClient> client;
  bool initialized = false;
};

TEST_F(ChromiumPageTextTest, HugeAlertsLeaveAFewHundredBytesEachInTheLog) {
  const fs::path file = extraction / "alerts.html";
  std::ofstream(file) << kAlertsPage;
  client = new TitleClient();
  CefWindowInfo info;
  info.SetAsWindowless(kNullWindowHandle);
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client, tavrel::test::fileUrl(file),
                                            CefBrowserSettings(), nullptr, nullptr));
  ASSERT_TRUE(pumpUntil([&] { return client->title == "done"; })) << "title: " << client->title;

  int dismissed = 0;
  for (const std::string& line : tavrel::test::readLines(extraction / "debug.log")) {
    if (line.find("JavaScript alert dismissed: ") == std::string::npos)
      continue;
    ++dismissed;
    EXPECT_LT(line.size(), 1024u) << line.substr(0, 200);
    // Whole euro signs only, then the marker with the full length of what Chromium sent.
    const size_t marker = line.find("\xE2\x82\xAC... (cut, ");
    ASSERT_NE(marker, std::string::npos) << line.substr(0, 200);
    const size_t bytes = std::stoul(line.substr(marker + 13));
    EXPECT_GE(bytes, 10240u * 3);
    EXPECT_EQ(line.substr(line.size() - 7), " bytes)");
  }
  EXPECT_EQ(dismissed, 20);
}

}  // namespace
