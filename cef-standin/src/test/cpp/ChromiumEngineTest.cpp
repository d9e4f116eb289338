// Windowless browsers on the chromium engine, driven through the public CEF API: real pages render,
// take mouse input, navigate, resize and report their loads; Chromium lives under tavrel-helper and
// is gone after shutdown or after the death of the process that owned it.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;

bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > 12 || d < -12)
      return false;
  }
  return true;
}

// A page: green, a red 100x100 box at the top left, a blue button that turns yellow when clicked,
// and tall enough to scroll.
std::string testPage(const std::string& background = "#00ff00") {
  return "<html><head><style>"
         "body{margin:0;background:" +
         background +
         ";height:3000px}"
         "#box{position:absolute;left:0;top:0;width:100px;height:100px;background:#ff0000}"
         "#button{position:absolute;left:200px;top:100px;width:100px;height:60px;border:0;"
         "background:#0000ff}"
         "</style></head><body><div id=box></div>"
         "<button id=button onclick=\"this.style.background='#ffff00'\"></button>"
         "</body></html>";
}

// Serves pages on 127.0.0.1 from its own thread: "/" the test page, "/count" a page whose colour
// alternates red and blue with every request, anything else 404.
class LocalServer {
 public:
  LocalServer() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    stopping = true;
    worker.join();
    ::close(listener);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  int countRequests() const { return counter; }

 private:
  void serve() {
    while (!stopping) {
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0)
        continue;
      int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 2000) <= 0)
          break;
        ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
          break;
        request.append(buffer, n);
      }
      std::string path = request.substr(0, request.find("\r\n"));
      path = path.substr(path.find(' ') + 1);
      path = path.substr(0, path.find(' '));
      int status = 200;
      std::string body;
      if (path == "/") {
        body = testPage();
      } else if (path == "/count") {
        body = testPage(++counter % 2 ? "#ff0000" : "#0000ff");
      } else {
        status = 404;
        body = testPage("#0000ff");
      }
      std::string response = "HTTP/1.1 " + std::to_string(status) +
                             (status == 200 ? " OK" : " Not Found") +
                             "\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                             "Connection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
      ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> counter{0};
  std::thread worker;
};

// Records what the runtime tells one browser and answers its questions. UI thread only.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRenderHandler {
 public:
  CefRect view{0, 0, 320, 240};
  float scale = 1.0f;

  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  int paints = 0;
  int paintsAfterClose = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> frame;
  // "loading:1", "start:<transition>", "end:<status>", "error:<code>:<text>:<url>"
  std::vector<std::string> events;

  uint32_t pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
      return 0;
    return frame[static_cast<size_t>(y) * width + x];
  }
  bool shows(int x, int y, uint32_t colour) const {
    return paints > 0 && near(pixel(x, y), colour);
  }
  bool saw(const std::string& event) const {
    for (const std::string& e : events) {
      if (e == event)
        return true;
    }
    return false;
  }
  bool sawPrefix(const std::string& prefix) const {
    for (const std::string& e : events) {
      if (e.compare(0, prefix.size(), prefix) == 0)
        return true;
    }
    return false;
  }

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  // CefLifeSpanHandler methods:
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }

  // CefLoadHandler methods:
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) override {
    events.push_back(std::string("loading:") + (isLoading ? "1" : "0"));
  }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, TransitionType type) override {
    events.push_back("start:" + std::to_string(type));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override {
    events.push_back("end:" + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>,
                   CefRefPtr<CefFrame>,
                   ErrorCode code,
                   const CefString& text,
                   const CefString& url) override {
    events.push_back("error:" + std::to_string(code) + ":" + text.ToString() + ":" +
                     url.ToString());
  }

  // CefRenderHandler methods:
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = view; }
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    info.device_scale_factor = scale;
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType type,
               const RectList& dirty,
               const void* buffer,
               int w,
               int h) override {
    if (closed)
      ++paintsAfterClose;
    ++paints;
    expectChangesCovered(dirty, buffer, w, h);
    width = w;
    height = h;
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    frame.assign(pixels, pixels + static_cast<size_t>(w) * h);
  }

  // Every pixel that differs from the frame before lies in one of the paint's rectangles.
  void expectChangesCovered(const RectList& dirty, const void* buffer, int w, int h) {
    ASSERT_FALSE(dirty.empty());
    if (w != width || h != height)
      return;
    const auto* now = static_cast<const uint32_t*>(buffer);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (now[static_cast<size_t>(y) * w + x] == frame[static_cast<size_t>(y) * w + x])
          continue;
        bool covered = false;
        for (const CefRect& r : dirty)
          covered = covered || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
        ASSERT_TRUE(covered) << "changed pixel " << x << "," << y << " outside the rectangles";
      }
    }
  }

  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// The pids of `root`'s descendants (not `root` itself), read from /proc.
std::set<pid_t> descendantsOf(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state != 'Z')
      parents[std::stoi(name)] = parent;
  }
  std::set<pid_t> found;
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& p : parents) {
      if ((p.second == root || found.count(p.second)) && !found.count(p.first)) {
        found.insert(p.first);
        grew = true;
      }
    }
  }
  return found;
}

// True while `pid` exists and is not a zombie.
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::string exeOf(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

std::string commandLineOf(pid_t pid) {
  std::string text = tavrel::test::readFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text) {
    if (c == '\0')
      c = ' ';
  }
  return text;
}

class ChromiumEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dist = TAVREL_DIST_DIR;
    if (!fs::exists(dist / "chromium"))
      GTEST_SKIP() << "no Chromium linked in " << dist;
    fs::create_symlink(fs::canonical(dist / "chromium"), extraction / "chromium");
    fs::create_symlink(dist / "tavrel-helper", extraction / "tavrel-helper");
    initialize();
  }

  void TearDown() override {
    if (initialized)
      CefShutdown();
    if (HasFailure()) {
      // The runtime's log tells what the engine saw.
      std::vector<std::string> lines = tavrel::test::readLines(extraction / "debug.log");
      size_t from = lines.size() > 80 ? lines.size() - 80 : 0;
      for (size_t i = from; i < lines.size(); ++i)
        std::cout << "debug.log: " << lines[i] << "\n";
    }
  }

  void initialize() {
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    settings.no_sandbox = 1;
    settings.log_severity = LOGSEVERITY_VERBOSE;
    CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
    CefString(&settings.resources_dir_path) = extraction.str();
    CefString(&settings.log_file) = (extraction / "debug.log").string();
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    initialized = true;
  }

  std::string writePage(const std::string& name, const std::string& html) {
    fs::path file = extraction / name;
    std::ofstream(file) << html;
    return "file://" + file.string();
  }

  CefRefPtr<RecordingClient> open(const std::string& url,
                                  CefRect view = CefRect(0, 0, 320, 240),
                                  float scale = 1.0f) {
    CefRefPtr<RecordingClient> client = new RecordingClient();
    client->view = view;
    client->scale = scale;
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, settings, nullptr, nullptr));
    return client;
  }

  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWait) {
    return tavrel::test::waitUntil(
        done, [] { CefDoMessageLoopWork(); }, timeout);
  }

  void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
  }

  // A page that has loaded and shows its first frame.
  CefRefPtr<RecordingClient> openLoaded(const std::string& url,
                                        CefRect view = CefRect(0, 0, 320, 240)) {
    CefRefPtr<RecordingClient> client = open(url, view);
    EXPECT_TRUE(pumpUntil([&] { return client->sawPrefix("end:") && client->shows(50, 50, kRed); }))
        << "paints " << client->paints;
    return client;
  }

  // The running engine process (tavrel-helper) and its Chromium's browser process; 0 when absent.
  struct EngineProcesses {
    pid_t helper = 0;
    pid_t browser = 0;
    std::set<pid_t> renderers;
  };
  EngineProcesses engineProcesses() {
    EngineProcesses found;
    for (pid_t pid : descendantsOf(::getpid())) {
      if (commandLineOf(pid).find("--type=tavrel-engine") != std::string::npos) {
        EXPECT_EQ(0, found.helper) << "two engine processes";
        found.helper = pid;
      }
    }
    if (found.helper == 0)
      return found;
    const std::string chromium = fs::canonical(extraction / "chromium").string();
    for (pid_t pid : descendantsOf(found.helper)) {
      if (exeOf(pid) != chromium)
        continue;
      const std::string commandLine = commandLineOf(pid);
      if (commandLine.find("--type=") == std::string::npos) {
        EXPECT_EQ(0, found.browser) << "two Chromium browser processes";
        found.browser = pid;
      } else if (commandLine.find("--type=renderer") != std::string::npos) {
        found.renderers.insert(pid);
      }
    }
    return found;
  }

  bool logHas(const std::string& text) {
    for (const std::string& line : tavrel::test::readLines(extraction / "debug.log")) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  TempDir extraction{"tavrel-chromium-test-"};
  bool initialized = false;
};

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
    uint32_t background = c.end == "end:404" ? kBlue : kGreen;
    ASSERT_TRUE(pumpUntil([&] {
      return client->saw("loading:0") && client->shows(50, 50, kRed) &&
             client->shows(150, 200, background);
    })) << "paints "
        << client->paints;
    EXPECT_EQ(320, client->width);
    EXPECT_EQ(240, client->height);
    EXPECT_TRUE(client->shows(250, 130, kBlue));
    std::vector<std::string> expected = {"loading:1", "start:" + std::to_string(TT_EXPLICIT), c.end,
                                         "loading:0"};
    EXPECT_EQ(expected, client->events);
    client->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(pumpUntil([&] { return client->closed; }));
  }
}

TEST_F(ChromiumEngineTest, ClickOnTheButtonChangesItsColour) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  ASSERT_TRUE(client->shows(250, 130, kBlue));
  CefMouseEvent event;
  event.x = 250;
  event.y = 130;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  host->SendMouseMoveEvent(event, false);
  host->SendMouseClickEvent(event, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(event, MBT_LEFT, true, 1);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(250, 130, kYellow); }))
      << std::hex << client->pixel(250, 130);
  host->SendMouseMoveEvent(event, true);
}

// A page a click opens with window.open that no browser takes (this client makes none) is closed,
// and the opener goes on painting.
TEST_F(ChromiumEngineTest, PopupsAreClosedAndTheOpenerGoesOn) {
  std::string page = testPage();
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
  EXPECT_TRUE(pumpUntil([&] { return logHas("popup about:blank#popup dropped"); }));
}

TEST_F(ChromiumEngineTest, WheelScrollsThePage) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  CefMouseEvent event;
  event.x = 150;
  event.y = 150;
  // CEF's negative deltaY scrolls down: the box at the top leaves the view.
  client->browser->GetHost()->SendMouseWheelEvent(event, 0, -300);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(50, 50, kGreen); }))
      << std::hex << client->pixel(50, 50);
  client->browser->GetHost()->SendMouseWheelEvent(event, 0, 300);
  EXPECT_TRUE(pumpUntil([&] { return client->shows(50, 50, kRed); }))
      << std::hex << client->pixel(50, 50);
}

TEST_F(ChromiumEngineTest, NavigationAndReloadRepaint) {
  LocalServer server;
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  client->browser->GetMainFrame()->LoadURL(server.url("/count"));  // red background
  ASSERT_TRUE(pumpUntil([&] { return client->shows(150, 200, kRed); }));
  struct Case {
    bool ignoreCache;
    uint32_t colour;
  } cases[] = {{false, kBlue}, {true, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignoreCache);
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
    client->view = c.view;
    client->scale = c.scale;
    client->browser->GetHost()->WasResized();
    ASSERT_TRUE(pumpUntil([&] { return client->width == c.width && client->height == c.height; }))
        << client->width << "x" << client->height;
    // The red box still covers the view's top left 100x100 device-independent pixels.
    EXPECT_TRUE(pumpUntil([&] {
      return client->shows(static_cast<int>(90 * c.scale), static_cast<int>(90 * c.scale), kRed) &&
             client->shows(static_cast<int>(110 * c.scale), static_cast<int>(40 * c.scale), kGreen);
    }));
  }
  // Same size again: the last frame is painted again.
  int paints = client->paints;
  client->browser->GetHost()->WasResized();
  EXPECT_TRUE(pumpUntil([&] { return client->paints > paints; }));
  EXPECT_EQ(400, client->width);
}

// Chromium is asked to lay out only what a frame can hold: a view far wider than the largest frame
// gets a viewport as wide as that frame, with the synthetic engine's WARNING.
TEST_F(ChromiumEngineTest, HugeViewsAreCappedLikeTheirFrames) {
  std::string page = testPage();
  page.replace(page.find("</body>"), 7,
               "<div style='position:fixed;right:0;top:0;width:50px;height:50px;"
               "background:#0000ff'></div></body>");
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", page), {0, 0, 100000, 100});
  EXPECT_EQ(16384, client->width);
  EXPECT_EQ(100, client->height);
  // The element at the viewport's right edge ends at the frame's right edge.
  EXPECT_TRUE(client->shows(16384 - 25, 25, kBlue)) << std::hex << client->pixel(16384 - 25, 25);
  EXPECT_TRUE(client->shows(16384 - 75, 25, kGreen)) << std::hex << client->pixel(16384 - 75, 25);
  EXPECT_TRUE(logHas("view 100000x100 at scale 1 exceeds the largest frame; painting 16384x100"));
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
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
      return client->sawPrefix("error:") && (!c.startsLoading || client->saw("loading:0"));
    }));
    std::string error = "error:" + std::to_string(c.code) + ":" + c.text + ":" + c.url;
    std::vector<std::string> expected = {error};
    if (c.startsLoading)
      expected = {"loading:1", error, "loading:0"};
    EXPECT_EQ(expected, client->events);
    client->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(pumpUntil([&] { return client->closed; }));
  }
}

TEST_F(ChromiumEngineTest, BrowsersPaintTheirOwnPagesAndStopAtClose) {
  std::string animated = writePage(
      "animated.html",
      "<html><body style='margin:0;background:#0000ff'><div id=d "
      "style='width:50px;height:50px;background:#ff0000'></div><script>var t=0;function f(){"
      "document.getElementById('d').style.marginLeft=(t++%100)+'px';requestAnimationFrame(f)}f()"
      "</script></body></html>");
  CefRefPtr<RecordingClient> first = openLoaded(writePage("page.html", testPage()));
  CefRefPtr<RecordingClient> second = open(animated);
  ASSERT_TRUE(pumpUntil([&] { return second->shows(200, 200, kBlue) && second->paints > 5; }));
  EXPECT_TRUE(first->shows(150, 200, kGreen));

  second->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(pumpUntil([&] { return second->closed; }));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(0, second->paintsAfterClose);
}

TEST_F(ChromiumEngineTest, ChromiumRunsUnderTheHelperAndIsGoneAfterShutdown) {
  EngineProcesses processes = engineProcesses();
  ASSERT_NE(0, processes.helper);
  const pid_t helper = processes.helper;
  std::set<pid_t> engine = descendantsOf(helper);
  const pid_t browserProcess = processes.browser;
  ASSERT_NE(0, browserProcess);
  const std::string commandLine = commandLineOf(browserProcess);
  EXPECT_NE(std::string::npos, commandLine.find("--remote-debugging-pipe"));
  EXPECT_EQ(std::string::npos, commandLine.find("--remote-debugging-port"));
  auto profileAt = commandLine.find("--user-data-dir=");
  ASSERT_NE(std::string::npos, profileAt);
  fs::path profile =
      commandLine.substr(profileAt + 16, commandLine.find(' ', profileAt) - profileAt - 16);
  EXPECT_TRUE(fs::is_directory(profile));

  CefShutdown();
  initialized = false;
  engine.insert(helper);
  EXPECT_TRUE(pumpUntil([&] {
    for (pid_t pid : engine) {
      if (alive(pid))
        return false;
    }
    return true;
  })) << "processes left of the engine";
  EXPECT_FALSE(fs::exists(profile));
}

TEST_F(ChromiumEngineTest, DeathOfTheOwningProcessTakesChromiumAlong) {
  // The runtime of this process stays up; a forked child starts its own and dies abruptly.
  CefShutdown();
  initialized = false;
  int report[2];
  ASSERT_EQ(0, ::pipe(report));
  pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::close(report[0]);
    // The dead owner cannot remove its profile; keep it inside this test's directory.
    ::setenv("TMPDIR", extraction.str().c_str(), 1);
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
    CefString(&settings.resources_dir_path) = extraction.str();
    CefString(&settings.log_file) = (extraction / "owner.log").string();
    if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr))
      ::_exit(3);
    std::set<pid_t> engine = descendantsOf(::getpid());
    for (pid_t pid : engine) {
      ssize_t ignored = ::write(report[1], &pid, sizeof(pid));
      (void)ignored;
    }
    ::close(report[1]);
    ::raise(SIGKILL);
  }
  ::close(report[1]);
  std::set<pid_t> engine;
  pid_t pid;
  while (::read(report[0], &pid, sizeof(pid)) == sizeof(pid))
    engine.insert(pid);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(owner, ::waitpid(owner, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status))
      << "the owner failed to start its runtime: " << WEXITSTATUS(status);
  ASSERT_GE(engine.size(), 2u) << "helper and Chromium";
  EXPECT_TRUE(pumpUntil([&] {
    for (pid_t p : engine) {
      if (alive(p))
        return false;
    }
    return true;
  })) << "processes left of the dead owner's engine";
  // The engine process removed the dead owner's profile on its way out.
  auto profiles = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(extraction.path()))
      count += entry.path().filename().string().rfind("tavrel-chromium-", 0) == 0;
    return count;
  };
  EXPECT_TRUE(pumpUntil([&] { return profiles() == 0; })) << profiles() << " profiles left";
}

// Kills `pid` and waits until it is gone (a killed child of the engine is reaped by its parent).
void killAndWait(pid_t pid) {
  ASSERT_EQ(0, ::kill(pid, SIGKILL));
  ASSERT_TRUE(tavrel::test::waitUntil([&] { return !alive(pid); }, [] {}, kWait));
}

// A page whose renderer dies reports a load error and shows its next navigation.
TEST_F(ChromiumEngineTest, CrashedPageReportsALoadErrorAndRecoversOnItsNextNavigation) {
  const std::string url = writePage("page.html", testPage());
  CefRefPtr<RecordingClient> client = openLoaded(url);
  std::set<pid_t> renderers = engineProcesses().renderers;
  ASSERT_FALSE(renderers.empty());
  client->events.clear();
  for (pid_t renderer : renderers)
    killAndWait(renderer);
  ASSERT_TRUE(pumpUntil([&] { return client->sawPrefix("error:"); }));
  EXPECT_TRUE(client->saw("error:" + std::to_string(ERR_FAILED) + ":the page crashed:" + url))
      << client->events.front();

  client->events.clear();
  client->browser->GetMainFrame()->LoadURL(writePage("blue.html", testPage("#0000ff")));
  EXPECT_TRUE(pumpUntil([&] {
    return client->saw("end:200") && client->shows(150, 200, kBlue) && client->shows(50, 50, kRed);
  })) << std::hex
      << client->pixel(150, 200);
}

// A dead Chromium, whichever of its processes was killed, is started again and every browser
// shows its last page once more; browsers made after it work as before.
TEST_F(ChromiumEngineTest, DeadChromiumIsRestartedAndBrowsersShowTheirPagesAgain) {
  const std::string blue = writePage("blue.html", testPage("#0000ff"));
  CefRefPtr<RecordingClient> first = openLoaded(writePage("page.html", testPage()));
  CefRefPtr<RecordingClient> second = openLoaded(blue);
  for (bool killHelper : {false, true}) {
    SCOPED_TRACE(killHelper ? "engine process killed" : "Chromium's browser process killed");
    EngineProcesses before = engineProcesses();
    ASSERT_NE(0, before.browser);
    killAndWait(killHelper ? before.helper : before.browser);
    // The restart runs on this thread: once the new Chromium is up, every paint is of a new page.
    ASSERT_TRUE(pumpUntil([&] {
      EngineProcesses now = engineProcesses();
      return now.helper != 0 && now.helper != before.helper && now.browser != 0;
    }));
    first->frame.clear();
    second->frame.clear();
    first->paints = second->paints = 0;
    EXPECT_TRUE(pumpUntil([&] {
      return first->shows(150, 200, kGreen) && second->shows(150, 200, kBlue);
    })) << "paints "
        << first->paints << ", " << second->paints;
  }
  EXPECT_TRUE(logHas("chromium engine: Chromium has gone"));
  EXPECT_TRUE(logHas("chromium engine: restarting Chromium (attempt"));
  CefRefPtr<RecordingClient> third = openLoaded(blue);
  EXPECT_TRUE(third->shows(150, 200, kBlue));
}

// When Chromium cannot be started again, every browser, open or new, reports a load error.
TEST_F(ChromiumEngineTest, ChromiumThatCannotRestartFailsEveryBrowser) {
  const std::string url = writePage("page.html", testPage());
  CefRefPtr<RecordingClient> client = openLoaded(url);
  fs::remove(extraction / "tavrel-helper");
  client->events.clear();
  killAndWait(engineProcesses().browser);
  const std::string failure =
      "error:" + std::to_string(ERR_FAILED) + ":Chromium could not be restarted:";
  ASSERT_TRUE(pumpUntil([&] { return client->sawPrefix("error:"); }));
  EXPECT_TRUE(client->saw(failure + url)) << client->events.back();
  EXPECT_TRUE(logHas("chromium engine: Chromium could not be restarted"));

  CefRefPtr<RecordingClient> late = open(url);
  EXPECT_TRUE(pumpUntil([&] { return late->saw(failure + url); }));
  client->events.clear();
  client->browser->Reload();
  EXPECT_TRUE(pumpUntil([&] { return client->saw(failure + url); }));
}

}  // namespace
