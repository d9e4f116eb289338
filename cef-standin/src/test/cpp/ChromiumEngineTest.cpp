// Windowless browsers on the chromium engine, driven through the public CEF API: real pages render,
// take mouse input, navigate, resize and report their loads.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"

namespace {

using namespace chromiumtest;

// Windowless browsers are opened through the fixture's open or openLoaded, and the message loop is
// pumped with pumpUntil until a RecordingClient's last frame or event list shows what the test
// expects. The frame is then probed at fixed points with colour tolerance, and the test checks the
// event order, the frame size or the runtime's debug.log. Table-driven tests close each browser
// and wait for OnBeforeClose before the next case, so one case's browser is gone before another
// starts. LocalServer supplies HTTP pages and closedPort a port nothing listens on.
TEST_F(ChromiumEngineTest, LocalPagesRenderTheirColoursAndReportTheirStatus) {
  LocalServer server;
  struct Case {
    std::string url;
    std::string end;
  } cases[] = {
      {writePage("page.html", testPage()), "end:200"},
      // A dialog would stall the page if nobody answered it.
      {writePage("alert.html", "<script>alert('hello')</script>" + testPage()), "end:200"},
      {server.url("/"), "end:200"},
      {server.url("/missing"), "end:404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<RecordingClient> client = open(c.url);
    // For any path other than "/" and "/count", LocalServer answers 404 with the test page on a
    // blue background, so the probe below the box expects blue there and green everywhere else.
    uint32_t background = c.end == "end:404" ? kBlue : kGreen;
    // Waiting for loading:0 rather than end: means the event list is complete before it is
    // compared as a whole.
    ASSERT_TRUE(pumpUntil([&] {
      return client->saw("loading:0") && client->shows(50, 50, kRed) &&
             client->shows(150, 200, background);
    })) << "paints "
        << client->paints;
    EXPECT_EQ(320, client->width);
    EXPECT_EQ(240, client->height);
    EXPECT_TRUE(client->shows(250, 130, kBlue));
    // An exact comparison: any extra event, such as a second start or a stray error, fails the
    // case.
    std::vector<std::string> expected = {"loading:1", "start:" + std::to_string(TT_EXPLICIT), c.end,
                                         "loading:0"};
    EXPECT_EQ(expected, client->events);
    // Forced close; the wait below keeps the next case from starting while this browser still
    // exists.
    client->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(pumpUntil([&] { return client->closed; }));
  }
}

TEST_F(ChromiumEngineTest, ClickOnTheButtonChangesItsColour) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  // (250,130) lies inside the button, which spans x 200 to 300 and y 100 to 160.
  ASSERT_TRUE(client->shows(250, 130, kBlue));
  CefMouseEvent event;
  event.x = 250;
  event.y = 130;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  // Move, press, then release with click count 1, the way a real click arrives.
  host->SendMouseMoveEvent(event, false);
  host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(250, 130, kYellow); }))
      << std::hex << client->pixel(250, 130);
  // The second argument marks the mouse as leaving the view once the click has been seen.
  host->SendMouseMoveEvent(event, true);
}

// A page a click opens with window.open that no browser takes (this client makes none) is closed,
// and the opener goes on painting.
TEST_F(ChromiumEngineTest, PopupsAreClosedAndTheOpenerGoesOn) {
  std::string page = testPage();
  // window.open is put in front of the colour change in onclick, so yellow shows the handler ran
  // past the popup request.
  page.replace(page.find("this.style.background='#ffff00'"),
               std::string("this.style.background='#ffff00'").size(),
               "window.open('about:blank#popup');this.style.background='#ffff00'");
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", page));
  CefMouseEvent event;
  event.x = 250;
  event.y = 130;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(250, 130, kYellow); }));
  // The runtime logs this line when it drops a popup that no browser takes.
  EXPECT_TRUE(pumpUntil([&] { return logHas("popup about:blank#popup dropped"); }));
}

TEST_F(ChromiumEngineTest, WheelScrollsThePage) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  CefMouseEvent event;
  event.x = 150;
  event.y = 150;
  // CEF's negative deltaY scrolls down: the box at the top leaves the view.
  client->browser->GetHost()->SendMouseWheelEvent(event, 0, -300);
  // Scrolled 300 pixels down, the point (50,50) is past the 100-pixel box and shows the green
  // background.
  EXPECT_TRUE(pumpUntil([&] { return client->shows(50, 50, kGreen); }))
      << std::hex << client->pixel(50, 50);
  // A positive delta scrolls back up, so the box returns under (50,50).
  client->browser->GetHost()->SendMouseWheelEvent(event, 0, 300);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(50, 50, kRed); }))
      << std::hex << client->pixel(50, 50);
}

TEST_F(ChromiumEngineTest, NavigationAndReloadRepaint) {
  LocalServer server;
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  // This is the server's first /count request: counter becomes 1, which is odd, so the page is
  // red.
  client->browser->GetMainFrame()->LoadURL(server.url("/count"));  // red background
  ASSERT_TRUE(pumpUntil([&] { return client->shows(150, 200, kRed); }));
  struct Case {
    bool ignoreCache;
    uint32_t colour;
  } cases[] = {{false, kBlue}, {true, kRed}};
  // The page is served with no-store, so each reload reaches the server: request 2 is even (blue)
  // and request 3 is odd (red).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignoreCache);
    // Cleared so that saw("end:200") and the reload transition refer to this reload only.
    client->events.clear();
    if (c.ignoreCache)
      client->browser->ReloadIgnoreCache();
    else
      client->browser->Reload();
    EXPECT_TRUE(pumpUntil([&] {
      return client->shows(150, 200, c.colour) && client->saw("end:200");
    })) << std::hex
        << client->pixel(150, 200);
    EXPECT_TRUE(client->saw("start:" + std::to_string(TT_RELOAD)));
  }
  // One navigation plus two reloads.
  EXPECT_EQ(3, server.countRequests());
}

TEST_F(ChromiumEngineTest, ResizeChangesTheFrameSize) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  struct Case {
    CefRect view;
    float scale;
    int width, height;
  } cases[] = {
      {{0, 0, 200, 150}, 1.0f, 200, 150},
      {{0, 0, 400, 300}, 1.0f, 400, 300},
      {{0, 0, 200, 150}, 2.0f, 400, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.view.width) + "x" + std::to_string(c.view.height) + "@" +
                 std::to_string(c.scale));
    // GetViewRect and GetScreenInfo read these fields; WasResized makes the engine ask for them
    // again.
    client->view = c.view;
    client->scale = c.scale;
    client->browser->GetHost()->WasResized();
    ASSERT_TRUE(pumpUntil([&] { return client->width == c.width && client->height == c.height; }))
        << client->width << "x" << client->height;
    // The red box still covers the view's top left 100x100 device-independent pixels.
    EXPECT_TRUE(pumpUntil([&] {
      // At scale 2, x=180 lies inside the box's 200 device pixels and x=220 lies just right of it,
      // on the background.
      return client->shows(static_cast<int>(90 * c.scale), static_cast<int>(90 * c.scale), kRed) &&
             client->shows(static_cast<int>(110 * c.scale), static_cast<int>(40 * c.scale), kGreen);
    }));
  }
  // Same size again: the last frame is painted again.
  int paints = client->paints;
  // The last case left 200x150 at scale 2, a 400x300 frame; resizing to the same size must still
  // produce a paint.
  client->browser->GetHost()->WasResized();
  EXPECT_TRUE(pumpUntil([&] { return client->paints > paints; }));
  EXPECT_EQ(400, client->width);
}

// Chromium is asked to lay out only what a frame can hold: a view far wider than the largest frame
// gets a viewport as wide as that frame, with the synthetic engine's WARNING.
TEST_F(ChromiumEngineTest, HugeViewsAreCappedLikeTheirFrames) {
  std::string page = testPage();
  // Replaces the 7 characters of "</body>" with a fixed 50-pixel blue square at the viewport's
  // right edge.
  page.replace(page.find("</body>"), 7,
               "<div style='position:fixed;right:0;top:0;width:50px;height:50px;"
               "background:#0000ff'></div></body>");
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", page), {0, 0, 100000, 100});
  // The 100000-wide view is capped at 16384; the 100-pixel height stays as it is.
  EXPECT_EQ(16384, client->width);
  EXPECT_EQ(100, client->height);
  // The element at the viewport's right edge ends at the frame's right edge.
  EXPECT_TRUE(client->shows(16384 - 25, 25, kBlue)) << std::hex << client->pixel(16384 - 25, 25);
  // 75 pixels from the right edge is just left of the 50-pixel square, on the green background.
  EXPECT_TRUE(client->shows(16384 - 75, 25, kGreen)) << std::hex << client->pixel(16384 - 75, 25);
  EXPECT_TRUE(logHas("view 100000x100 at scale 1 exceeds the largest frame; painting 16384x100"));
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  // Binding to port 0 lets the kernel choose a free port; the socket is closed without ever
  // listening.
  int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

TEST_F(ChromiumEngineTest, FailedLoadsReportTheErrorText) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
  const std::string missing = "file://" + (extraction / "missing.html").string();
  struct Case {
    std::string url;
    int code;
    std::string text;
    bool startsLoading;
  } cases[] = {
      {"http://tavrel-test.invalid/", ERR_NAME_NOT_RESOLVED, "net::ERR_NAME_NOT_RESOLVED", true},
      {refused, ERR_CONNECTION_REFUSED, "net::ERR_CONNECTION_REFUSED", true},
      {missing, ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND", true},
      // Refused before anything loads.
      {"http://[broken", ERR_INVALID_URL, "net::ERR_INVALID_URL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<RecordingClient> client = open(c.url);
    ASSERT_TRUE(pumpUntil([&] {
      // Cases that start loading also wait for loading:0, so the compared list is complete.
      return client->sawPrefix("error:") && (!c.startsLoading || client->saw("loading:0"));
    }));
    std::string error = "error:" + std::to_string(c.code) + ":" + c.text + ":" + c.url;
    std::vector<std::string> expected = {error};
    // Only loads that begin get the loading pair around the error; an invalid URL yields the error
    // alone.
    if (c.startsLoading)
      expected = {"loading:1", error, "loading:0"};
    EXPECT_EQ(expected, client->events);
    client->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(pumpUntil([&] { return client->closed; }));
  }
}

TEST_F(ChromiumEngineTest, BrowsersPaintTheirOwnPagesAndStopAtClose) {
  // The script moves the red square one pixel on each animation frame, so this browser keeps
  // painting.
  std::string animated = writePage(
      "animated.html",
      "<html><body style='margin:0;background:#0000ff'><div id=d "
      "style='width:50px;height:50px;background:#ff0000'></div><script>var t=0;function f(){"
      "document.getElementById('d').style.marginLeft=(t++%100)+'px';requestAnimationFrame(f)}f()"
      "</script></body></html>");
  CefRefPtr<RecordingClient> first = openLoaded(writePage("page.html", testPage()));
  CefRefPtr<RecordingClient> second = open(animated);
  // More than 5 paints shows the animation running; (200,200) is below the 50-pixel square, on
  // blue.
  ASSERT_TRUE(pumpUntil([&] { return second->shows(200, 200, kBlue) && second->paints > 5; }));
  // The first browser still shows its green page, so the second browser's paints did not reach the
  // first client.
  EXPECT_TRUE(first->shows(150, 200, kGreen));

  second->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(pumpUntil([&] { return second->closed; }));
  // Pumping goes on for half a second after the close; any OnPaint in that time would raise
  // paintsAfterClose.
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(0, second->paintsAfterClose);
}

}  // namespace
