// Chromium straight off its DevTools pipe, as the limit the chromium engine's figures stand beside:
// one page target, frames taken either from the screencast (acknowledged on arrival, as a client
// that only forwards frames would) or pulled with HeadlessExperimental.beginFrame (Chromium started
// with begin-frame control), and click-to-frame latency read from the frames themselves.
#ifndef TAVREL_BENCH_CHROMIUM_RAW_H_
#define TAVREL_BENCH_CHROMIUM_RAW_H_

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chromium/DevToolsConnection.h"
#include "chromium/EngineProcess.h"
#include "chromium/FrameDecoding.h"

namespace bench {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// These match the canvas size in animatedPage and the target size that RawChromium creates.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The button's middle; it turns red and blue in turn on every mouse press.
constexpr int kButtonX = 120;
// The button's left edge of 20 plus half its 200 px width gives 120, and its top of 20 plus half
// its 100 px height gives 70.
constexpr int kButtonY = 70;
// Opaque 0xAARRGGBB forms of the button's #ff0000 and #0000ff.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// An animated 1280x720 page with the button.
inline const char* animatedPage() {
  // The canvas is repainted on every animation frame, so the page always has new frames to send.
  // The button starts blue. onmousedown compares the inline style with 'rgb(255, 0, 0)' and flips
  // it, so the first press turns it red.
  return "<html><body style='margin:0;background:#fff'>"
         "<canvas id=c width=1280 height=720 style='position:absolute;left:0;top:0'></canvas>"
         "<button id=b style='position:absolute;left:20px;top:20px;width:200px;height:100px;"
         "border:0;background:#0000ff' onmousedown=\"this.style.background="
         "this.style.background=='rgb(255, 0, 0)'?'#0000ff':'#ff0000'\"></button>"
         "<script>var c=document.getElementById('c').getContext('2d');var t=0;"
         "function f(){t++;c.fillStyle='hsl('+(t*3%360)+',80%,50%)';c.fillRect(0,0,1280,720);"
         "c.fillStyle='#000';for(var i=0;i<50;i++){c.beginPath();"
         "c.arc((t*5+i*97)%1280,(i*53+t*2)%720,30,0,6.3);c.fill();}requestAnimationFrame(f);}f();"
         "</script></body></html>";
}

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// True when each of the four bytes differs by at most 40. This tolerates JPEG loss and colour
// conversion. For example, 0xFFFA0508 is near kRed, with differences 0, 5, 5 and 8.
inline bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > 40 || d < -40)
      return false;
  }
  return true;
}

// Reads 4 BGRA bytes as a little-endian word, giving 0xAARRGGBB. It does no bounds check, so
// callers check the size first. For (120, 70) at width 1280 the byte offset is (70*1280+120)*4.
inline uint32_t pixelOf(const uint8_t* bgra, int width, int x, int y) {
  const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Takes a copy and sorts it. For an even count this is the upper middle: with 4 values it returns
// index 2.
inline double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A page to measure: its size, and a button whose colour toggles between two colours on a click.
struct PageUnderTest {
  std::string url;
  int width = kWidth;
  int height = kHeight;
  int buttonX = kButtonX;
  int buttonY = kButtonY;
  uint32_t idle = kBlue;  // 0xAARRGGBB, as OnPaint's BGRA bytes read as one little-endian word
  uint32_t clicked = kRed;
};

// `clicks` is the number attempted. latenciesMs holds one entry per click whose colour was seen
// within the wait.
struct Figures {
  double framesPerSecond = 0;
  std::vector<double> latenciesMs;
  int clicks = 0;
};

inline std::string latencyText(const Figures& figures) {
  if (figures.latenciesMs.empty())
    return "no click reached a frame";
  std::vector<double> ms = figures.latenciesMs;
  std::sort(ms.begin(), ms.end());
  char text[128];
  std::snprintf(text, sizeof(text), "median %.1f ms, min %.1f, max %.1f (%zu of %d clicks)",
                median(ms), ms.front(), ms.back(), ms.size(), figures.clicks);
  return text;
}

// The verdict line every benchmark ends with.
inline void printRatio(const char* name, double value, const char* op, double goal) {
  std::printf("ratio %s %.3f (goal %s %g)\n", name, value, op, goal);
}

// Owns one Chromium process, its DevTools connection and one attached page session. Construction
// blocks until the page is navigated and frames can be produced. Frames reach arrived() from the
// connection's event handler (screencast) or from the pump thread (beginFrame). The click and
// sample state is shared with measure() and sample() under `lock`.
class RawChromium {
 public:
  enum class Mode {
    kScreencast,
    kBeginFrame,
    kBeginFrameFast,  // beginFrame screenshots encoded with optimizeForSpeed
  };

  RawChromium(const std::string& chromium,
              const PageUnderTest& page,
              const std::string& format,
              Mode mode)
      : page(page), format(format), mode(mode) {
    // A private profile, removed in the destructor.
    profile = cefstandin::makePrivateDirectory("tavrel-bench-profile-");
    cefstandin::ChromiumLaunch launch{chromium, profile, "1"};
    std::vector<std::string> arguments = cefstandin::chromiumArguments(launch, ::geteuid() == 0);
    // Only the pull modes add the begin-frame flags. These pair with enableBeginFrameControl on
    // the target.
    if (mode != Mode::kScreencast) {
      arguments.push_back("--enable-begin-frame-control");
      arguments.push_back("--run-all-compositor-stages-before-draw");
    }
    process = std::make_unique<cefstandin::EngineProcess>(chromium, arguments);
    ::close(process->takeOutput());  // Chromium's diagnostics are not part of the figures
    connection =
        std::make_unique<cefstandin::DevToolsConnection>(process->takeConnection(), nullptr);
    // The connection is started before the first call, since every call below waits for its reply.
    connection->start();
    auto timeout = std::chrono::seconds(30);
    // The target is created blank at the page's size, and the real page is navigated to only once
    // the handler and metrics are in place.
    json params = {{"url", "about:blank"}, {"width", page.width}, {"height", page.height}};
    if (mode != Mode::kScreencast)
      params["enableBeginFrameControl"] = true;
    json target = connection->call("Target.createTarget", params, "", timeout);
    json attached =
        connection->call("Target.attachToTarget",
                         {{"targetId", target["targetId"]}, {"flatten", true}}, "", timeout);
    session = attached["sessionId"].get<std::string>();
    // Each screencast frame is acknowledged before it is handled, as a forwarding client would do.
    // The ack carries the frame's own sessionId parameter, not the DevTools session.
    connection->setEventHandler(session, [this](const std::string& method, const json& params) {
      if (method == "Page.screencastFrame") {
        this->connection->send("Page.screencastFrameAck", {{"sessionId", params["sessionId"]}},
                               session);
        arrived(params["data"].get<std::string>());
      }
    });
    connection->call("Page.enable", json::object(), session, timeout);
    // A scale factor of 1 makes frame pixels map one to one to page coordinates, so the button's
    // pixel sits at buttonX, buttonY.
    connection->call("Emulation.setDeviceMetricsOverride",
                     {{"width", page.width},
                      {"height", page.height},
                      {"deviceScaleFactor", 1},
                      {"mobile", false}},
                     session, timeout);
    // In the pull modes the pump thread starts before the navigation, so beginFrames run from the
    // start.
    if (mode != Mode::kScreencast)
      pump = std::thread([this] { pullFrames(); });
    connection->send("Page.navigate", {{"url", page.url}}, session);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Retries every 200 ms. After 30 s the last error is rethrown out of the constructor.
    if (mode == Mode::kScreencast) {
      json screencast = {{"format", format}};
      if (format == "jpeg")
        screencast["quality"] = 90;
      // Refused until the navigation has committed.
      for (auto start = Clock::now();;
           std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        try {
          connection->call("Page.startScreencast", screencast, session, timeout);
          break;
        } catch (const std::exception&) {
          if (secondsSince(start) > 30)
            throw;
        }
      }
    }
  }

  // The pump thread is stopped and joined first, so no beginFrame runs while the browser closes.
  // Chromium gets 5 s to exit before it is killed. Errors are swallowed so the destructor cannot
  // throw.
  ~RawChromium() {
    stopping = true;
    if (pump.joinable())
      pump.join();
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

  // Frames per second over `seconds`, then the latency of `clicks` clicks on the button.
  Figures measure(double seconds, int clicks) {
    // A 1 s warm-up comes first. The frame count over the window, divided by the elapsed time,
    // gives the rate: for example, 300 frames over 5 s is 60 frames/s.
    Figures figures;
    figures.clicks = clicks;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm up
    int startFrames = frames;
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    figures.framesPerSecond = (frames - startFrames) / secondsSince(start);

    for (int i = 0; i < clicks; ++i) {
      // The page starts blue and every press toggles the colour, so even clicks expect the clicked
      // colour and odd clicks the idle one.
      uint32_t colour = i % 2 == 0 ? page.clicked : page.idle;
      {
        // The expected colour is set and seenAt cleared under the lock before the events are sent,
        // so no frame can match a stale click. clickedAt taken here makes the latency include the
        // dispatch.
        std::lock_guard<std::mutex> guard(lock);
        wanted = colour;
        seenAt = Clock::time_point();
        clickedAt = Clock::now();
      }
      // A press followed by a release. Only the press changes the colour, through onmousedown.
      for (const char* type : {"mousePressed", "mouseReleased"}) {
        connection->send("Input.dispatchMouseEvent",
                         {{"type", type},
                          {"x", page.buttonX},
                          {"y", page.buttonY},
                          {"button", "left"},
                          {"clickCount", 1}},
                         session);
      }
      std::unique_lock<std::mutex> guard(lock);
      // Waits up to 5 s for arrived() to set seenAt. On a timeout this click records no latency.
      if (seen.wait_for(guard, std::chrono::seconds(5),
                        [&] { return seenAt != Clock::time_point(); })) {
        figures.latenciesMs.push_back(millisecondsBetween(clickedAt, seenAt));
      }
      // Clearing clickedAt tells arrived() to stop decoding until the next click.
      clickedAt = Clock::time_point();
      guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return figures;
  }

  // The next `count` frames as they arrive (base64).
  std::vector<std::string> sample(int count) {
    // arrived() appends frames while fewer than wantSamples are held. After at most 30 s this
    // returns whatever was collected, possibly fewer than `count`. Zeroing wantSamples stops later
    // frames from being stored.
    std::unique_lock<std::mutex> guard(lock);
    samples.clear();
    wantSamples = count;
    seen.wait_for(guard, std::chrono::seconds(30),
                  [&] { return static_cast<int>(samples.size()) >= count; });
    wantSamples = 0;
    return std::move(samples);
  }

 private:
  // Reader or pump thread. Frames are decoded only while a click waits for its colour.
  void arrived(const std::string& data) {
    // The time is taken on arrival, before decoding, so decode time is not part of the latency.
    auto at = Clock::now();
    // Counts every frame, decoded or not, for the frames-per-second figure.
    ++frames;
    uint32_t want;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (static_cast<int>(samples.size()) < wantSamples) {
        samples.push_back(data);
        seen.notify_all();
      }
      // Decoding happens only while a click is waiting and its colour has not yet been seen.
      if (clickedAt == Clock::time_point() || seenAt != Clock::time_point())
        return;
      // The expected colour is copied so that decoding runs outside the lock and does not hold up
      // measure() or sample().
      want = wanted;
    }
    std::vector<uint8_t> bytes;
    cefstandin::BgraImage image;
    std::string error;
    if (!cefstandin::decodeBase64(data, bytes) ||
        !cefstandin::decodeImage(bytes.data(), bytes.size(), image, error))
      return;
    // Checks the frame's size before pixelOf, which does no bounds check.
    if (image.width > page.buttonX && image.height > page.buttonY &&
        near(pixelOf(image.pixels.data(), image.width, page.buttonX, page.buttonY), want)) {
      std::lock_guard<std::mutex> guard(lock);
      // Rechecks under the lock, because the click may have timed out or been reset during the
      // decode.
      if (clickedAt != Clock::time_point() && seenAt == Clock::time_point()) {
        seenAt = at;
        seen.notify_all();
      }
    }
  }

  // Pump thread: one beginFrame after the other, each with a screenshot when it drew anything.
  void pullFrames() {
    json screenshot = {{"format", format}};
    if (format == "jpeg")
      screenshot["quality"] = 90;
    if (mode == Mode::kBeginFrameFast)
      screenshot["optimizeForSpeed"] = true;
    // Each call waits for its reply for up to 10 s, so only one beginFrame is ever in flight. A
    // reply without screenshotData is skipped. An error backs off for 10 ms and retries until
    // `stopping`.
    while (!stopping) {
      try {
        json result =
            connection->call("HeadlessExperimental.beginFrame", {{"screenshot", screenshot}},
                             session, std::chrono::seconds(10));
        auto data = result.find("screenshotData");
        if (data != result.end() && data->is_string())
          arrived(data->get<std::string>());
      } catch (const std::exception&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  const PageUnderTest page;
  const std::string format;
  const Mode mode;
  std::string profile;
  std::unique_ptr<cefstandin::EngineProcess> process;
  std::unique_ptr<cefstandin::DevToolsConnection> connection;
  std::string session;
  // Atomic because arrived() increments it on another thread while measure() reads it without the
  // lock.
  std::atomic<int> frames{0};
  std::atomic<bool> stopping{false};
  std::thread pump;

  // Guards wanted, clickedAt, seenAt, samples and wantSamples. `seen` is notified when a sample or
  // a click's colour arrives.
  std::mutex lock;
  std::condition_variable seen;
  uint32_t wanted = kBlue;
  // The default value (epoch) means no click is waiting.
  Clock::time_point clickedAt;
  // The default value means the click's colour has not been seen yet. Otherwise it holds the
  // arrival time of the first matching frame.
  Clock::time_point seenAt;
  std::vector<std::string> samples;
  int wantSamples = 0;
};

}  // namespace bench

#endif  // TAVREL_BENCH_CHROMIUM_RAW_H_
