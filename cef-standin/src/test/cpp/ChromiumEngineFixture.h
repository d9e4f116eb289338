// The chromium engine tests share this: test pages, a local HTTP server, a client that records
// what the runtime tells one browser, the engine's processes read from /proc, and a fixture that
// runs the runtime with the real engine in a fresh extraction directory.
#ifndef TAVREL_STANDIN_TEST_CHROMIUMENGINEFIXTURE_H_
#define TAVREL_STANDIN_TEST_CHROMIUMENGINEFIXTURE_H_

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

namespace chromiumtest {


namespace fs = std::filesystem;
using tavrel::test::TempDir;

constexpr auto kWait = std::chrono::seconds(30);

// Colours as OnPaint's BGRA bytes read as one little-endian word.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;

inline bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > 12 || d < -12)
      return false;
  }
  return true;
}

// A page: green, a red 100x100 box at the top left, a blue button that turns yellow when clicked,
// and tall enough to scroll.
inline std::string testPage(const std::string& background = "#00ff00") {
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
inline std::set<pid_t> descendantsOf(pid_t root) {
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

// The parent of `pid`, or 0 when it is gone.
inline pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return 0;
  auto close = line.rfind(')');
  char state = 0;
  int parent = 0;
  if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2)
    return 0;
  return parent;
}

// True while `pid` exists and is not a zombie.
inline bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

inline std::string exeOf(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

inline std::string commandLineOf(pid_t pid) {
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
    initialize(true);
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

  // `waitForChromium`: until the engine's Chromium answers.
  void initialize(bool waitForChromium) {
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    settings.no_sandbox = 1;
    settings.log_severity = LOGSEVERITY_VERBOSE;
    CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
    CefString(&settings.resources_dir_path) = extraction.str();
    CefString(&settings.log_file) = (extraction / "debug.log").string();
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    initialized = true;
    // Chromium starts off the UI thread; the tests that look at its processes want it up.
    if (waitForChromium) {
      ASSERT_TRUE(pumpUntil([&] { return logHas(kChromiumStarted); }));
    }
  }

  // What the engine logs once a Chromium it started answers.
  static constexpr char kChromiumStarted[] = " in engine process ";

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
      // The browser process is the helper's own child. Chromium starts its other processes by
      // fork and exec, so until its exec a new child has the browser's executable and command
      // line: it is not a second browser process.
      if (commandLine.find("--type=") == std::string::npos && parentOf(pid) == found.helper) {
        EXPECT_EQ(0, found.browser) << "two Chromium browser processes";
        found.browser = pid;
      } else if (commandLine.find("--type=renderer") != std::string::npos) {
        found.renderers.insert(pid);
      }
    }
    return found;
  }

  bool logHas(const std::string& text) { return logCount(text) > 0; }

  // The lines of the runtime's log that hold `text`.
  size_t logCount(const std::string& text) {
    size_t count = 0;
    for (const std::string& line : tavrel::test::readLines(extraction / "debug.log"))
      count += line.find(text) != std::string::npos;
    return count;
  }

  TempDir extraction{"tavrel-chromium-test-"};
  bool initialized = false;
};

}  // namespace chromiumtest

#endif  // TAVREL_STANDIN_TEST_CHROMIUMENGINEFIXTURE_H_
