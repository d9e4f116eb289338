// BrowserClient's operations: the exact call each one makes on the browser it keeps, and its trace
// lines with and without a browser.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClient.h"
#include "BrowserClientFixture.h"
#include "include/cef_browser.h"

namespace tavrel {
namespace {

using namespace clienttest;

// A browser that records what it is asked to do, for checking the exact values of each call.
// Called on the test's thread only.
class FakeBrowser : public CefBrowser, public CefBrowserHost {
 public:
  // The identifier is what GetIdentifier returns, so the client's "browser created: 7" lines show
  // which FakeBrowser it kept.
  explicit FakeBrowser(int identifier) : identifier(identifier) {}

  // A frame that writes its LoadURL and ExecuteJavaScript calls into the owning FakeBrowser's
  // list, so frame and host calls can be checked in one ordered list; with `main` false it stands
  // for a subframe.
  class Frame : public CefFrame {
   public:
    explicit Frame(CefRefPtr<FakeBrowser> browser, bool main = true)
        : browser(browser), main(main) {}
    bool IsValid() override { return true; }
    bool IsMain() override { return main; }
    // The URL is recorded unchanged, so the check compares the exact string the client passed,
    // escaped non-ASCII bytes included.
    void LoadURL(const CefString& url) override {
      browser->calls.push_back("LoadURL " + url.ToString());
    }
    CefString GetURL() override { return CefString(); }
    // Code, script URL and line are joined with single spaces; since the code may itself hold
    // spaces or newlines, the recorded line is only compared whole, never split.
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
  // The same object serves as its own host, so host calls (mouse, keys, focus, resize, close) land
  // in the same `calls` list as the browser calls.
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
  // Each call makes a new Frame that holds a reference back to this browser, so whatever the
  // client does on the main frame is recorded here.
  CefRefPtr<CefFrame> GetMainFrame() override { return new Frame(this); }

  // CefBrowserHost methods:
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  // closeBrowser on the client is expected to record force=1.
  void CloseBrowser(bool force) override {
    calls.push_back(std::string("CloseBrowser force=") + (force ? "1" : "0"));
  }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  bool IsWindowRenderingDisabled() override { return true; }
  // std::to_string turns the bool into 1 or 0, giving "SetFocus 1" and "SetFocus 0".
  void SetFocus(bool focus) override { calls.push_back("SetFocus " + std::to_string(focus)); }
  void WasResized() override { calls.push_back("WasResized"); }
  void WasHidden(bool) override {}
  void Invalidate(PaintElementType) override {}
  // Every field is written as a number, so each must have been copied over: KEYEVENT_CHAR gives
  // type=3, and the character 0xC4 gives 196.
  void SendKeyEvent(const CefKeyEvent& e) override {
    calls.push_back("SendKeyEvent type=" + std::to_string(e.type) +
                    " modifiers=" + std::to_string(e.modifiers) +
                    " codes=" + std::to_string(e.windows_key_code) + "," +
                    std::to_string(e.native_key_code) + " system=" +
                    std::to_string(e.is_system_key) + " chars=" + std::to_string(e.character) +
                    "," + std::to_string(e.unmodified_character));
  }
  // The modifiers show the flags the client adds itself: a left press at 3,4 sent with none
  // records modifiers=16, the left button flag, and so does the later release.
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

  // Every call in the order it came; the tests clear it between operations so that only one
  // operation's call is compared.
  std::vector<std::string> calls;

 private:
  // Formats a mouse event's position and modifiers the same way for click, move and wheel lines.
  static std::string point(const CefMouseEvent& e) {
    return std::to_string(e.x) + "," + std::to_string(e.y) +
           " modifiers=" + std::to_string(e.modifiers);
  }

  const int identifier;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// One operation, the call it must make on a kept browser, and its verbose lines with and without
// a browser.
struct Operation {
  // Used with SCOPED_TRACE so a failure names the operation.
  const char* name;
  std::function<void(BrowserClient&)> run;
  // An empty string means the operation must not call the browser at all, as with isReady.
  std::string call;  // empty: no call
  std::vector<std::string> verboseWithBrowser;
  std::vector<std::string> verboseWithoutBrowser;
};

std::vector<Operation> operations() {
  // The URL holds escaped non-ASCII bytes and a query, so the round trip through CefString and
  // into the recorded line is checked on more than plain ASCII.
  const std::string url = "https://example.test/\xc3\xa4?q=1";
  return {
      {"loadURL",
       [url](BrowserClient& c) { c.loadURL(CefString(url)); },
       "LoadURL " + url,
       {"navigating to new page: " + url},
       {"navigating to new page: " + url}},
      {"reload(false)",
       [](BrowserClient& c) { c.reload(false); },
       "Reload",
       {"reloading current browser page"},
       {"reloading current browser page"}},
      {"reload(true)",
       [](BrowserClient& c) { c.reload(true); },
       "ReloadIgnoreCache",
       {"reloading current browser page", "reload ignores cache"},
       {"reloading current browser page"}},
      {"click press",
       [](BrowserClient& c) { c.sendMouseClickEvent(3, 4, false, 1); },
       "SendMouseClickEvent 3,4 modifiers=16 button=0 up=0 count=1",
       {"sendMouseClickEvent"},
       {"sendMouseClickEvent"}},
      {"click release",
       [](BrowserClient& c) { c.sendMouseClickEvent(-3, 90000, true, 2); },
       "SendMouseClickEvent -3,90000 modifiers=16 button=0 up=1 count=2",
       {"sendMouseClickEvent"},
       {"sendMouseClickEvent"}},
      {"move",
       [](BrowserClient& c) { c.sendMouseMoveEvent(5, 6, false); },
       "SendMouseMoveEvent 5,6 modifiers=0 leave=0",
       {"sendMouseMoveEvent"},
       {"sendMouseMoveEvent"}},
      {"move leaving",
       [](BrowserClient& c) { c.sendMouseMoveEvent(-1, 7, true); },
       "SendMouseMoveEvent -1,7 modifiers=0 leave=1",
       {"sendMouseMoveEvent"},
       {"sendMouseMoveEvent"}},
      {"wheel",
       [](BrowserClient& c) { c.sendMouseWheelEvent(1, 2, -120, 240); },
       "SendMouseWheelEvent 1,2 modifiers=0 delta=-120,240",
       {"sendMouseWheelEvent"},
       {"sendMouseWheelEvent"}},
      {"key",
       [](BrowserClient& c) {
         // Each field gets a distinct value so the recorded line proves each was passed on: 0xC4
         // shows as 196, 0x28 as 40, Shift as modifiers=2, and the two characters as 196 and 228.
         CefKeyEvent event;
         event.type = KEYEVENT_CHAR;
         event.modifiers = EVENTFLAG_SHIFT_DOWN;
         event.windows_key_code = 0xC4;
         event.native_key_code = 0x28;
         event.is_system_key = 1;
         event.character = u'\u00C4';
         event.unmodified_character = u'\u00E4';
         c.sendKeyEvent(event);
       },
       "SendKeyEvent type=3 modifiers=2 codes=196,40 system=1 chars=196,228",
       {"sendKeyEvent"},
       {"sendKeyEvent"}},
      {"focus", [](BrowserClient& c) { c.setFocus(true); }, "SetFocus 1", {"setFocus"},
       {"setFocus"}},
      {"blur", [](BrowserClient& c) { c.setFocus(false); }, "SetFocus 0", {"setFocus"},
       {"setFocus"}},
      {"wasResized", [](BrowserClient& c) { c.wasResized(); }, "WasResized", {}, {}},
      {"goBack", [](BrowserClient& c) { c.goBack(); }, "GoBack", {"goBack"}, {"goBack"}},
      {"goForward",
       [](BrowserClient& c) { c.goForward(); },
       "GoForward",
       {"goForward"},
       {"goForward"}},
      {"stopLoad", [](BrowserClient& c) { c.stopLoad(); }, "StopLoad", {"stopLoad"}, {"stopLoad"}},
      {"executeJavaScript",
       [](BrowserClient& c) {
         // The pipe, newline and escaped bytes must reach the frame unchanged, as the expected
         // string shows.
         c.executeJavaScript(CefString("a|b\nc \xe2\x82\xac"), CefString("x.js"), 7);
       },
       "ExecuteJavaScript a|b\nc \xe2\x82\xac x.js 7",
       {"executeJavaScript"},
       {"executeJavaScript"}},
      {"isReady", [](BrowserClient& c) { c.isReady(); }, "", {}, {}},
  };
}

TEST_F(BrowserClientTest, OperationsReachTheKeptBrowserWithTheirValues) {
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler());
  CefRefPtr<FakeBrowser> kept = new FakeBrowser(7);
  CefRefPtr<FakeBrowser> later = new FakeBrowser(8);

  // Keeping the first browser makes the client ready and resizes it once.
  client->OnAfterCreated(kept.get());
  EXPECT_TRUE(client->isReady());
  EXPECT_EQ(kept->calls, std::vector<std::string>{"WasResized"});
  // A second browser does not replace the kept one: the line names the kept one, which also gets
  // the resize.
  client->OnAfterCreated(later.get());
  EXPECT_EQ(kept->calls, (std::vector<std::string>{"WasResized", "WasResized"}));
  EXPECT_TRUE(later->calls.empty());
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"browser created: 7", "browser created: 7"}));

  // The list is cleared first so only this operation's call is compared against its single
  // expected call.
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    kept->calls.clear();
    op.run(*client);
    EXPECT_EQ(kept->calls,
              op.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{op.call});
    // With a browser kept, reload(true) also writes "reload ignores cache".
    EXPECT_EQ(takeMessages(-1), op.verboseWithBrowser);
  }
  // No operation ever reached the browser that came second.
  EXPECT_TRUE(later->calls.empty());

  kept->calls.clear();
  // Closing forces the kept browser's close and leaves the client not ready, writing no trace
  // line.
  client->closeBrowser();
  EXPECT_EQ(kept->calls, std::vector<std::string>{"CloseBrowser force=1"});
  EXPECT_FALSE(client->isReady());
  EXPECT_TRUE(takeLines().empty());  // closeBrowser writes nothing
}

TEST_F(BrowserClientTest, WithoutBrowserOperationsOnlyWriteTheirTraceLines) {
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler());
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(3);
  // Runs every operation, then closeBrowser: with no kept browser each writes only its trace
  // lines, closing does nothing, and the client stays not ready.
  auto runAll = [&](const char* phase) {
    SCOPED_TRACE(phase);
    for (const Operation& op : operations()) {
      SCOPED_TRACE(op.name);
      op.run(*client);
      EXPECT_EQ(takeMessages(-1), op.verboseWithoutBrowser);
    }
    client->closeBrowser();
    EXPECT_FALSE(client->isReady());
    EXPECT_TRUE(takeLines().empty());
  };

  // Before any browser; closeBrowser then does nothing and the browser created later is kept.
  runAll("before OnAfterCreated");
  // A closeBrowser that found no browser does not stop the next created one from being kept.
  client->OnAfterCreated(browser.get());
  EXPECT_TRUE(client->isReady());
  EXPECT_EQ(browser->calls, std::vector<std::string>{"WasResized"});

  // The close and its lines are discarded here, so the next phase starts with an empty trace and
  // an empty call list.
  client->closeBrowser();
  takeLines();
  browser->calls.clear();
  // After closeBrowser, including a second closeBrowser.
  runAll("after closeBrowser");
  // After closeBrowser the old browser is gone from the client, so none of the operations reached
  // it.
  EXPECT_TRUE(browser->calls.empty());
}

TEST_F(BrowserClientTest, EventsSinkHearsTheMainFrameOnlyAndNoSinkMeansNoDisplayHandler) {
  CefRefPtr<BrowserClient> plain = new BrowserClient(new RecordingRenderHandler());
  // Without an events sink there is no display handler, and a cursor change is not handled, so
  // OnCursorChange returns false.
  EXPECT_EQ(plain->GetDisplayHandler(), nullptr);
  EXPECT_FALSE(plain->OnCursorChange(nullptr, CefCursorHandle(), CT_HAND, CefCursorInfo()));

  auto events = std::make_shared<RecordingEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler(), events);
  EXPECT_NE(client->GetDisplayHandler(), nullptr);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
  // A subframe of the same browser: its load and address events must not reach the sink.
  CefRefPtr<CefFrame> subframe = new FakeBrowser::Frame(browser, false);
  client->OnLoadStart(browser.get(), subframe, TT_LINK);
  client->OnLoadEnd(browser.get(), subframe, 404);
  client->OnLoadError(browser.get(), subframe, ERR_ABORTED, CefString("net::ERR_ABORTED"),
                      CefString("https://ads.test/"));
  client->OnAddressChange(browser.get(), subframe, CefString("https://ads.test/"));
  // The sink heard nothing of the subframe, though its load events still write their log lines,
  // checked next.
  EXPECT_TRUE(events->take().empty());
  // The subframe's load events are still logged.
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"OnLoadStart", "OnLoadEnd, httpStatusCode = 404",
                                      "OnLoadError: net::ERR_ABORTED"}));
  // With a sink the cursor change is handled and reported by number; CT_IBEAM arrives as "cursor
  // 3".
  EXPECT_TRUE(client->OnCursorChange(browser.get(), CefCursorHandle(), CT_IBEAM, CefCursorInfo()));
  EXPECT_EQ(events->take(), std::vector<std::string>{"cursor 3"});
}

}  // namespace
}  // namespace tavrel
