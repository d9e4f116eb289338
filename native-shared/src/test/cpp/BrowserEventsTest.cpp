// BrowserClient's events sink: which events it hears (main frame only), and the synthetic engine's
// documented events end to end through the runtime.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClientFixture.h"
#include "BrowserEvents.h"

namespace tavrel {
namespace {

// An events sink that writes each event as one line. UI thread only.
class RecordingEvents : public BrowserEvents {
 public:
  // Each override appends one line, so a test compares the whole event sequence, order included,
  // as a vector of strings.
  void onLoadStart() override { events.push_back("loadStart"); }
  void onLoadEnd(int status) override { events.push_back("loadEnd " + std::to_string(status)); }
  void onLoadError(int code, const CefString& text, const CefString& url) override {
    // The error line joins code, text and URL with single spaces, as in "loadError -6
    // net::ERR_FILE_NOT_FOUND " followed by the URL, checked below.
    events.push_back("loadError " + std::to_string(code) + " " + text.ToString() + " " +
                     url.ToString());
  }
  void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override {
    // Only true flags add a word: (true, true, false) gives "loading 1 back" and (false, false,
    // true) gives "loading 0 forward".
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
    // The cursor type is written as its numeric enum value, so CT_IBEAM shows as "cursor 3".
    events.push_back("cursor " + std::to_string(type));
  }

  // Returns the events seen since the last call and leaves the list empty, so each check sees only
  // what its own step caused.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }

 private:
  std::vector<std::string> events;
};

class BrowserEventsTest : public BrowserClientTest {};

// A client built without a sink has no display handler and declines cursor changes; with a sink,
// events from a frame that is not the main one never reach it.
TEST_F(BrowserEventsTest, EventsSinkHearsTheMainFrameOnlyAndNoSinkMeansNoDisplayHandler) {
  CefRefPtr<BrowserClient> plain = new BrowserClient(new RecordingRenderHandler());
  EXPECT_EQ(plain->GetDisplayHandler(), nullptr);
  EXPECT_FALSE(plain->OnCursorChange(nullptr, CefCursorHandle(), CT_HAND, CefCursorInfo()));

  auto events = std::make_shared<RecordingEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(new RecordingRenderHandler(), events);
  EXPECT_NE(client->GetDisplayHandler(), nullptr);
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(4);
  // The false flag makes this frame a subframe, whose events the sink must not hear.
  CefRefPtr<CefFrame> subframe = new FakeBrowser::Frame(browser, false);
  client->OnLoadStart(browser.get(), subframe, TT_LINK);
  client->OnLoadEnd(browser.get(), subframe, 404);
  client->OnLoadError(browser.get(), subframe, ERR_ABORTED, CefString("net::ERR_ABORTED"),
                      CefString("https://ads.test/"));
  client->OnAddressChange(browser.get(), subframe, CefString("https://ads.test/"));
  // None of the four subframe calls reached the sink.
  EXPECT_TRUE(events->take().empty());
  // The subframe's load events are still logged.
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{"OnLoadStart", "OnLoadEnd, httpStatusCode = 404",
                                      "OnLoadError: net::ERR_ABORTED"}));
  // Cursor changes carry no frame, so the sink hears this one and the call reports it handled.
  EXPECT_TRUE(client->OnCursorChange(browser.get(), CefCursorHandle(), CT_IBEAM, CefCursorInfo()));
  EXPECT_EQ(events->take(), std::vector<std::string>{"cursor 3"});
}

// The synthetic engine's documented events, end to end through the runtime: load order, title and
// address from the URL, history walked by goBack/goForward, the cursor regions, and the counters.
TEST_F(BrowserEventsTest, EventsSinkHearsLoadsHistoryTitleAddressAndCursor) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  auto events = std::make_shared<RecordingEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(render, events);
  const std::string first = "https://example.test/a?x=1&title=First%20page%0A%E2%82%AC#top";
  ASSERT_TRUE(createBrowser(client, first));
  // Waits for readiness and a first paint together, so the first load's events are all delivered
  // before they are taken.
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  // The first load shows the full order: loading starts, address, load start, title, load end with
  // status 200, loading stops; the title is the URL's percent-encoded title parameter, decoded.
  EXPECT_EQ(events->take(),
            (std::vector<std::string>{"loading 1", "address " + first, "loadStart",
                                      "title First page\n\xe2\x82\xac", "loadEnd 200",
                                      "loading 0"}));

  const std::string second = "https://example.test/b";
  // A file URL in the fixture's directory that does not exist, so loading it fails.
  const std::string missing = "file://" + (dir / "missing.html").string();
  // Each step names itself for the trace, does its work and lists the exact events it must
  // produce.
  struct Step {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> events;
  } steps[] = {
      {"navigate",
       [&] { client->loadURL(CefString(second)); },
       {"loading 1 back", "address " + second, "loadStart", "title " + second, "loadEnd 200",
        "loading 0 back"}},
      {"failed navigation",
       [&] { client->loadURL(CefString(missing)); },
       {"loading 1 back", "address " + missing,
        "loadError -6 net::ERR_FILE_NOT_FOUND " + missing, "loading 0 back"}},
      {"back",
       [&] { client->goBack(); },
       {"loading 1 back forward", "address " + second, "loadStart", "title " + second,
        "loadEnd 200", "loading 0 back forward"}},
      {"back to the first",
       [&] { client->goBack(); },
       {"loading 1 forward", "address " + first, "loadStart", "title First page\n\xe2\x82\xac",
        "loadEnd 200", "loading 0 forward"}},
      {"back at the start does nothing", [&] { client->goBack(); }, {}},
      {"forward",
       [&] { client->goForward(); },
       {"loading 1 back forward", "address " + second, "loadStart", "title " + second,
        "loadEnd 200", "loading 0 back forward"}},
      {"navigating drops the forward entries",
       [&] { client->loadURL(CefString(first)); },
       {"loading 1 back", "address " + first, "loadStart", "title First page\n\xe2\x82\xac",
        "loadEnd 200", "loading 0 back"}},
      {"forward at the end does nothing", [&] { client->goForward(); }, {}},
      // The view is 40 x 30: the right half is a link, the lower left a text field.
      {"over the link", [&] { client->sendMouseMoveEvent(20, 2, false); }, {"cursor 2"}},
      {"still over the link", [&] { client->sendMouseClickEvent(39, 29, false, 1); }, {}},
      {"over the field", [&] { client->sendMouseWheelEvent(19, 15, 0, 1); }, {"cursor 3"}},
      {"leaving reports nothing", [&] { client->sendMouseMoveEvent(0, 0, true); }, {}},
      {"over the page", [&] { client->sendMouseMoveEvent(0, 14, false); }, {"cursor 0"}},
      {"scripts and stops are counted only",
       [&] {
         // Neither call produces an event; their effect shows only in the script and stop counters
         // checked after the loop.
         client->executeJavaScript(CefString("document.title = 'x'"), CefString(), 0);
         client->stopLoad();
       },
       {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The paint count before the step; the pump below waits for a later paint.
    const int paints = render->paints;
    step.run();
    // A resize repaints after the step's own work, also when the step changes nothing.
    client->wasResized();
    // The resize paint comes after the step's own work, so once it lands every event of the step
    // has been delivered and take() sees all of them.
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    // For the mouse steps: x 20 is the first link column, so (20,2) shows the hand (2); (39,29) is
    // still in the link half, so nothing changes; (19,15) is the first row of the left field (3);
    // (0,14) is one row above it, plain page (0).
    EXPECT_EQ(events->take(), step.events);
  }
  EXPECT_EQ(render->slot(kSlotScripts), encoded(1));
  EXPECT_EQ(render->slot(kSlotStopLoads), encoded(1));
  // History trace: first (index 0), second (1), then the failed file URL still adds entry 2, which
  // is why going back from it lands on second with both directions open; back again reaches 0,
  // forward returns to 1, and loading first there drops entry 2 and appends first as the new entry
  // 2.
  EXPECT_EQ(render->slot(kSlotHistoryIndex), encoded(2));
  // Three entries: first, second and the reloaded first.
  EXPECT_EQ(render->slot(kSlotHistoryLength), encoded(3));
  // The last cursor step left the pointer.
  EXPECT_EQ(render->slot(kSlotCursor), encoded(CT_POINTER));
}

}  // namespace
}  // namespace tavrel
