// Figures for the chromium engine on an animated 1280x720 page, each beside the same Chromium's
// own screencast read straight off its DevTools pipe in the same run (bench/chromium_raw.h):
//   frames per second (engine: OnPaint calls; raw: screencast frames acknowledged at once),
//   click-to-frame latency (engine: SendMouseClickEvent to the OnPaint that shows the button's new
//   colour; raw: Input.dispatchMouseEvent to the arrival of the frame that shows it).
// The engine runs as built (screencast, PNG), with frames pulled by beginFrame, and on the JPEG
// screencast; then the CPU Chromium uses on a page that does not change, per frame source. Ends
// with the ratios of the engine as built against the raw PNG screencast:
//   engine_fps       engine frames/s / raw frames/s              (goal >= 0.95)
//   engine_click_ms  engine click median - raw click median, ms  (goal <= 5)
// Prints figures and always exits 0.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chromium_bench.h"
#include "chromium_raw.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr double kMeasureSeconds = 5.0;
constexpr int kClicks = 20;

// The page through the runtime's chromium engine.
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

// Share of one core Chromium uses while a browser shows a page that does not change.
double idleCpu(const fs::path& extraction, const std::string& url) {
  if (!startRuntime(extraction))
    return std::nan("");
  CefRefPtr<CountingClient> client = new CountingClient();
  createBrowser(client.get(), url);
  double share = std::nan("");
  if (pumpUntil([&] { return client->paints > 0; }, 30)) {
    pumpUntil([] { return false; }, 2.0);  // settle
    double before = descendantsCpuSeconds();
    auto start = Clock::now();
    pumpUntil([] { return false; }, kMeasureSeconds);
    share = (descendantsCpuSeconds() - before) / secondsSince(start);
  }
  if (client->browser)
    client->browser->GetHost()->CloseBrowser(true);
  pumpUntil([&] { return client->closed; }, 5);
  CefShutdown();
  return share;
}

Figures measureEngine(const fs::path& extraction, const std::string& url) {
  Figures figures;
  figures.clicks = kClicks;
  if (!startRuntime(extraction)) {
    std::printf("  engine: CefInitialize failed (see %s)\n", (extraction / "debug.log").c_str());
    return figures;
  }
  CefRefPtr<CountingClient> client = new CountingClient();
  createBrowser(client.get(), url);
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
        figures.latenciesMs.push_back(millisecondsBetween(clicked, client->lastPaint));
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

int main() {
  try {
    const std::optional<EngineDirectory> directory = engineDirectory("chromium_screencast");
    if (!directory)
      return 0;
    const fs::path extraction = directory->path;
    const std::string chromium = directory->chromium;
    const std::string url = directory->url;

    std::printf("chromium_screencast: animated page at %dx%d, %.0f s of frames, %d clicks\n",
                kWidth, kHeight, kMeasureSeconds, kClicks);
    // The raw screencast first, then the engine as built (screencast, PNG), then the engine with
    // frames pulled by beginFrame, and on the JPEG screencast, each beside its raw figure.
    struct Run {
      const char* name;
      const char* source;  // TAVREL_FRAME_SOURCE
      const char* format;  // TAVREL_SCREENCAST_FORMAT and the raw screencast's format
    } runs[] = {
        {"chromium engine (as built: screencast, PNG)", "screencast", "png"},
        {"chromium engine on beginFrame, PNG", "beginframe", "png"},
        {"chromium engine on the screencast, JPEG", "screencast", "jpeg"},
    };
    Figures rawPng, engineDefault;
    std::string lastRawFormat;
    Figures raw;
    for (const Run& run : runs) {
      if (lastRawFormat != run.format) {
        RawChromium chromiumAlone(chromium, PageUnderTest{url}, run.format,
                                  RawChromium::Mode::kScreencast);
        raw = chromiumAlone.measure(kMeasureSeconds, kClicks);
        lastRawFormat = run.format;
        std::printf("  %-44s %6.1f frames/s; click to frame %s\n",
                    (std::string("raw DevTools screencast, ") + run.format).c_str(),
                    raw.framesPerSecond, latencyText(raw).c_str());
        if (lastRawFormat == "png")
          rawPng = raw;
      }
      ::setenv("TAVREL_FRAME_SOURCE", run.source, 1);
      ::setenv("TAVREL_SCREENCAST_FORMAT", run.format, 1);
      Figures engine = measureEngine(extraction, url);
      std::printf("  %-44s %6.1f frames/s; click to frame %s\n", run.name, engine.framesPerSecond,
                  latencyText(engine).c_str());
      if (&run == &runs[0])
        engineDefault = engine;
    }
    std::ofstream(extraction / "static.html")
        << "<html><body style='background:#8af'>"
           "<h1>A page that does not change</h1></body></html>";
    const std::string still = "file://" + (extraction / "static.html").string();
    for (const char* source : {"beginframe", "screencast"}) {
      ::setenv("TAVREL_FRAME_SOURCE", source, 1);
      ::setenv("TAVREL_SCREENCAST_FORMAT", "png", 1);
      std::printf("  CPU of Chromium on a page that does not change (%s): %.0f%% of one core\n",
                  source, idleCpu(extraction, still) * 100);
    }
    ::unsetenv("TAVREL_FRAME_SOURCE");
    ::unsetenv("TAVREL_SCREENCAST_FORMAT");
    std::error_code ec;
    fs::remove_all(extraction, ec);
    printRatio(
        "engine_fps",
        rawPng.framesPerSecond > 0 ? engineDefault.framesPerSecond / rawPng.framesPerSecond : 0,
        ">=", 0.95);
    // No click that reached a frame on either side gives no figure (nan), never a fine-looking 0.
    bool clicked = !engineDefault.latenciesMs.empty() && !rawPng.latenciesMs.empty();
    printRatio(
        "engine_click_ms",
        clicked ? median(engineDefault.latenciesMs) - median(rawPng.latenciesMs) : std::nan(""),
        "<=", 5);
  } catch (const std::exception& e) {
    std::printf("chromium_screencast: stopped: %s\n", e.what());
  }
  return 0;
}
