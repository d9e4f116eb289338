// Figures for the chromium engine on an animated 1280x720 page, each beside the same Chromium's
// own screencast read straight off its DevTools pipe in the same run:
//   frames per second (engine: OnPaint calls; raw: screencast frames acknowledged at once),
//   click-to-frame latency (engine: SendMouseClickEvent to the OnPaint that shows the button's new
//   colour; raw: Input.dispatchMouseEvent to the arrival of the frame that shows it),
//   and the decode time of one frame (base64 + PNG or JPEG to BGRA).
// Runs with PNG and with JPEG frames. Prints figures and always exits 0.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chromium/DevToolsConnection.h"
#include "chromium/EngineProcess.h"
#include "chromium/FrameDecoding.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kMeasureSeconds = 5.0;
constexpr int kClicks = 20;
// The button's middle; it turns red and blue in turn on every mouse press.
constexpr int kButtonX = 120;
constexpr int kButtonY = 70;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

const char* kPage =
    "<html><body style='margin:0;background:#fff'>"
    "<canvas id=c width=1280 height=720 style='position:absolute;left:0;top:0'></canvas>"
    "<button id=b style='position:absolute;left:20px;top:20px;width:200px;height:100px;border:0;"
    "background:#0000ff' onmousedown=\"this.style.background="
    "this.style.background=='rgb(255, 0, 0)'?'#0000ff':'#ff0000'\"></button>"
    "<script>var c=document.getElementById('c').getContext('2d');var t=0;"
    "function f(){t++;c.fillStyle='hsl('+(t*3%360)+',80%,50%)';c.fillRect(0,0,1280,720);"
    "c.fillStyle='#000';for(var i=0;i<50;i++){c.beginPath();"
    "c.arc((t*5+i*97)%1280,(i*53+t*2)%720,30,0,6.3);c.fill();}requestAnimationFrame(f);}f();"
    "</script></body></html>";

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > 40 || d < -40)
      return false;
  }
  return true;
}

uint32_t pixelOf(const uint8_t* bgra, int width, int x, int y) {
  const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Figures {
  double framesPerSecond = 0;
  std::vector<double> latenciesMs;
  double decodeMs = 0;
};

std::string latencyText(std::vector<double> ms) {
  if (ms.empty())
    return "no click reached a frame";
  std::sort(ms.begin(), ms.end());
  char text[128];
  std::snprintf(text, sizeof(text), "median %.1f ms, min %.1f, max %.1f (%zu of %d clicks)",
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), kClicks);
  return text;
}

// ---- Chromium's own screencast, straight off its pipe ----

class RawScreencast {
 public:
  RawScreencast(const std::string& chromium, const std::string& url, const std::string& format) {
    profile = cefstandin::makePrivateDirectory("tavrel-bench-profile-");
    cefstandin::ChromiumLaunch launch{chromium, profile, "1"};
    process = std::make_unique<cefstandin::EngineProcess>(
        chromium, cefstandin::chromiumArguments(launch, ::geteuid() == 0));
    ::close(process->takeOutput());  // Chromium's diagnostics are not part of the figures
    connection =
        std::make_unique<cefstandin::DevToolsConnection>(process->takeConnection(), nullptr);
    connection->start();
    auto timeout = std::chrono::seconds(30);
    json target = connection->call("Target.createTarget",
                                   {{"url", "about:blank"}, {"width", kWidth}, {"height", kHeight}},
                                   "", timeout);
    json attached =
        connection->call("Target.attachToTarget",
                         {{"targetId", target["targetId"]}, {"flatten", true}}, "", timeout);
    session = attached["sessionId"].get<std::string>();
    connection->setEventHandler(session, [this](const std::string& method, const json& params) {
      if (method == "Page.screencastFrame")
        onFrame(params);
    });
    connection->call("Page.enable", json::object(), session, timeout);
    connection->call(
        "Emulation.setDeviceMetricsOverride",
        {{"width", kWidth}, {"height", kHeight}, {"deviceScaleFactor", 1}, {"mobile", false}},
        session, timeout);
    connection->call("Page.navigate", {{"url", url}}, session, timeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    connection->call("Page.startScreencast", {{"format", format}, {"quality", 90}}, session,
                     timeout);
  }

  ~RawScreencast() {
    try {
      connection->send("Browser.close", json::object());
      int code;
      if (!process->waitForExit(std::chrono::seconds(5), code))
        process->kill();
    } catch (...) {
    }
    connection->close();
    std::string error;
    cefstandin::removeDirectoryTree(profile, error);
  }

  Figures measure() {
    Figures figures;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm up
    int startFrames = frames;
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    figures.framesPerSecond = (frames - startFrames) / secondsSince(start);

    uint32_t colour = kBlue;
    for (int i = 0; i < kClicks; ++i) {
      colour = colour == kBlue ? kRed : kBlue;
      {
        std::lock_guard<std::mutex> guard(lock);
        wanted = colour;
        seenAt = Clock::time_point();
        clickedAt = Clock::now();
      }
      for (const char* type : {"mousePressed", "mouseReleased"}) {
        connection->send("Input.dispatchMouseEvent",
                         {{"type", type},
                          {"x", kButtonX},
                          {"y", kButtonY},
                          {"button", "left"},
                          {"clickCount", 1}},
                         session);
      }
      std::unique_lock<std::mutex> guard(lock);
      if (seen.wait_for(guard, std::chrono::seconds(5),
                        [&] { return seenAt != Clock::time_point(); })) {
        figures.latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(seenAt - clickedAt).count());
      }
      guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    figures.decodeMs = decodedFrames ? decodeSeconds * 1000 / decodedFrames : 0;
    return figures;
  }

 private:
  // Reader thread: acknowledge at once, as a client that only forwards frames would; decode only
  // while a click waits for its colour (timed, as the figure of the decode cost).
  void onFrame(const json& params) {
    auto arrived = Clock::now();
    connection->send("Page.screencastFrameAck", {{"sessionId", params["sessionId"]}}, session);
    ++frames;
    uint32_t want;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (clickedAt == Clock::time_point() || seenAt != Clock::time_point())
        return;
      want = wanted;
    }
    auto start = Clock::now();
    std::vector<uint8_t> bytes;
    cefstandin::BgraImage image;
    std::string error;
    if (!cefstandin::decodeBase64(params["data"].get<std::string>(), bytes) ||
        !cefstandin::decodeImage(bytes.data(), bytes.size(), image, error))
      return;
    decodeSeconds += secondsSince(start);
    ++decodedFrames;
    if (near(pixelOf(image.pixels.data(), image.width, kButtonX, kButtonY), want)) {
      std::lock_guard<std::mutex> guard(lock);
      seenAt = arrived;
      seen.notify_all();
    }
  }

  std::string profile;
  std::unique_ptr<cefstandin::EngineProcess> process;
  std::unique_ptr<cefstandin::DevToolsConnection> connection;
  std::string session;
  std::atomic<int> frames{0};
  double decodeSeconds = 0;  // reader thread
  int decodedFrames = 0;     // reader thread

  std::mutex lock;
  std::condition_variable seen;
  uint32_t wanted = kBlue;
  Clock::time_point clickedAt;
  Clock::time_point seenAt;
};

// ---- The same page through the runtime's chromium engine ----

class CountingClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  int paints = 0;
  uint32_t button = 0;
  Clock::time_point lastPaint;

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = {0, 0, kWidth, kHeight};
  }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType,
               const RectList&,
               const void* buffer,
               int w,
               int h) override {
    ++paints;
    lastPaint = Clock::now();
    if (w > kButtonX && h > kButtonY)
      button = pixelOf(static_cast<const uint8_t*>(buffer), w, kButtonX, kButtonY);
  }

  IMPLEMENT_REFCOUNTING(CountingClient);
};

bool pumpUntil(const std::function<bool()>& done, double seconds) {
  auto start = Clock::now();
  while (!done()) {
    if (secondsSince(start) > seconds)
      return false;
    CefDoMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

Figures measureEngine(const fs::path& extraction, const std::string& url) {
  Figures figures;
  CefSettings settings;
  settings.windowless_rendering_enabled = 1;
  CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
  CefString(&settings.resources_dir_path) = extraction.string();
  CefString(&settings.log_file) = (extraction / "debug.log").string();
  if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) {
    std::printf("  engine: CefInitialize failed (see %s)\n", (extraction / "debug.log").c_str());
    return figures;
  }
  CefRefPtr<CountingClient> client = new CountingClient();
  CefWindowInfo info;
  info.SetAsWindowless(kNullWindowHandle);
  CefBrowserSettings browserSettings;
  CefBrowserHost::CreateBrowser(info, client.get(), url, browserSettings, nullptr, nullptr);
  if (!pumpUntil([&] { return client->paints > 0; }, 30)) {
    std::printf("  engine: no frame within 30 s\n");
  } else {
    pumpUntil([] { return false; }, 1.0);  // warm up
    int startPaints = client->paints;
    auto start = Clock::now();
    pumpUntil([] { return false; }, kMeasureSeconds);
    figures.framesPerSecond = (client->paints - startPaints) / secondsSince(start);

    uint32_t colour = kBlue;
    CefMouseEvent event;
    event.x = kButtonX;
    event.y = kButtonY;
    for (int i = 0; i < kClicks; ++i) {
      colour = colour == kBlue ? kRed : kBlue;
      auto clicked = Clock::now();
      client->browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, false, 1);
      client->browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, true, 1);
      int paintsBefore = client->paints;
      if (pumpUntil([&] { return client->paints > paintsBefore && near(client->button, colour); },
                    5)) {
        figures.latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(client->lastPaint - clicked).count());
      }
      pumpUntil([] { return false; }, 0.1);
    }
  }
  if (client->browser)
    client->browser->GetHost()->CloseBrowser(true);
  pumpUntil([&] { return client->closed; }, 5);
  CefShutdown();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const fs::path dist = TAVREL_DIST_DIR;
    if (!fs::exists(dist / "chromium")) {
      std::printf("chromium_screencast: no Chromium linked in %s; nothing to measure\n",
                  dist.c_str());
      return 0;
    }
    std::string dirTemplate = (fs::temp_directory_path() / "tavrel-bench-XXXXXX").string();
    if (!::mkdtemp(dirTemplate.data())) {
      std::printf("chromium_screencast: cannot make a temporary directory\n");
      return 0;
    }
    const fs::path extraction = dirTemplate;
    const std::string chromium = fs::canonical(dist / "chromium").string();
    fs::create_symlink(chromium, extraction / "chromium");
    fs::create_symlink(dist / "tavrel-helper", extraction / "tavrel-helper");
    std::ofstream(extraction / "animated.html") << kPage;
    const std::string url = "file://" + (extraction / "animated.html").string();

    std::printf("chromium_screencast: animated page at %dx%d, %.0f s of frames, %d clicks\n",
                kWidth, kHeight, kMeasureSeconds, kClicks);
    for (const char* format : {"png", "jpeg"}) {
      std::printf("%s frames:\n", format);
      {
        RawScreencast raw(chromium, url, format);
        Figures figures = raw.measure();
        std::printf(
            "  raw DevTools screencast: %6.1f frames/s; click to frame %s; decode %.1f ms/frame\n",
            figures.framesPerSecond, latencyText(figures.latenciesMs).c_str(), figures.decodeMs);
      }
      ::setenv("TAVREL_SCREENCAST_FORMAT", format, 1);
      Figures figures = measureEngine(extraction, url);
      std::printf("  chromium engine (OnPaint): %6.1f frames/s; click to frame %s\n",
                  figures.framesPerSecond, latencyText(figures.latenciesMs).c_str());
    }
    std::error_code ec;
    fs::remove_all(extraction, ec);
  } catch (const std::exception& e) {
    std::printf("chromium_screencast: stopped: %s\n", e.what());
  }
  return 0;
}
