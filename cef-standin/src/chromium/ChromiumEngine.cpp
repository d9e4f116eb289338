// The chromium engine: one headless Chromium per runtime, started through the engine process
// (tavrel-helper --type=tavrel-engine) and driven over its DevTools pipe; one page target per
// browser, attached as a flat session (ChromiumPage).
//
// The process scale is 1 unless TAVREL_CHROMIUM_DEVICE_SCALE names another (set it to the screens'
// scale for sharp HiDPI frames). Frames travel as PNG (exact colours) unless
// TAVREL_SCREENCAST_FORMAT=jpeg.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/ChromiumRestarter.h"
#include "chromium/ChromiumStart.h"
#include "chromium/EngineCookies.h"
#include "chromium/ChromiumView.h"
#include "chromium/FrameClock.h"
#include "chromium/FramePipeline.h"
#include "engine/Engine.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

constexpr auto kStartupTimeout = std::chrono::seconds(30);
constexpr auto kCloseTimeout = std::chrono::seconds(5);
constexpr int kRestartAttempts = 3;
// Decoder threads; consecutive frames of one page may decode in parallel, newest first.
constexpr int kDecoderThreads = 2;
constexpr auto kStableRun = std::chrono::seconds(10);

std::string processScaleSetting() {
  const char* value = std::getenv("TAVREL_CHROMIUM_DEVICE_SCALE");
  if (!value || !*value)
    return "1";
  char* end = nullptr;
  double scale = std::strtod(value, &end);
  if (*end != '\0' || !(scale > 0 && scale <= 8)) {
    LOG(WARNING) << "chromium engine: TAVREL_CHROMIUM_DEVICE_SCALE=" << value
                 << " is not a scale between 0 and 8; using 1";
    return "1";
  }
  return value;
}

// Where frames come from: the screencast unless TAVREL_FRAME_SOURCE=beginframe (a benchmark knob;
// docs/ARCHITECTURE.md has the figures behind the choice).
EngineContext::FrameSource frameSourceSetting() {
  const char* value = std::getenv("TAVREL_FRAME_SOURCE");
  return value && std::string(value) == "beginframe" ? EngineContext::FrameSource::kBeginFrame
                                                     : EngineContext::FrameSource::kScreencast;
}

// Not thread-safe: created, used and shut down on the UI thread.
//
// A Chromium that dies (its browser process or the engine process killed) is restarted on the
// restart thread (ChromiumRestarter), up to kRestartAttempts times in a row; the UI thread goes on
// meanwhile and hears only the outcome, and then every open page gets a fresh target at its last
// URL. A Chromium that dies again within kStableRun of a restart counts as a failed attempt, so a
// page that kills Chromium cannot keep the engine restarting forever. When no attempt succeeds the
// engine stays down: every browser gets a load error, now and on each navigation. Shutdown
// abandons a restart under way at once.
class ChromiumEngine : public Engine {
 public:
  ChromiumEngine() = default;
  ~ChromiumEngine() override { shutdown(); }

  const char* name() const override { return "chromium"; }

  // Starts the engine process and waits (bounded) until Chromium answers on its pipe.
  void start(const EngineConfig& config) {
    settings.launch.binary = resolveChromiumBinary(config.extractionDir);
    settings.helper = config.subprocessPath.empty() ? config.extractionDir + "/tavrel-helper"
                                                    : config.subprocessPath;
    settings.launch.deviceScale = processScaleSetting();
    const char* format = std::getenv("TAVREL_SCREENCAST_FORMAT");
    settings.format = format && std::string(format) == "jpeg" ? "jpeg" : "png";
    settings.source = frameSourceSetting();
    settings.launch.beginFrameControl = settings.source == EngineContext::FrameSource::kBeginFrame;
    settings.decoder = std::make_shared<FrameDecoder>(kDecoderThreads);
    settings.clock = std::make_shared<FrameClock>();
    settings.decodeParallel = kDecoderThreads;
    settings.clipboard = openDesktopClipboard();
    try {
      running = startChromium(settings, ++starts, kStartupTimeout, goneHandler(), nullptr);
    } catch (...) {
      settings.clock->stop();
      settings.decoder->stop();
      throw;
    }
    context = running->context;
  }

  // Cookies through the running Chromium; none while it restarts or after it failed.
  void visitCookies(const std::string& url, bool includeHttpOnly, CookiesAnswer done) override {
    cookies.visitCookies(url, includeHttpOnly, std::move(done));
  }
  void setCookie(const std::string& url, const CookieData& cookie,
                 std::function<void(bool ok)> done) override {
    cookies.setCookie(url, cookie, std::move(done));
  }
  void deleteCookies(const std::string& url, const std::string& name,
                     std::function<void(int deleted)> done) override {
    cookies.deleteCookies(url, name, std::move(done));
  }

  std::unique_ptr<EngineView> createView(ViewHost& host) override {
    auto page = std::make_shared<ChromiumPage>(host, context);
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::weak_ptr<ChromiumPage>& p) { return p.expired(); }),
                pages.end());
    pages.push_back(page);
    if (failed)
      page->engineFailed(false);
    else if (!restarting)
      page->start();
    // While Chromium restarts the page waits: the restart gives it its target, or its failure.
    return std::make_unique<ChromiumView>(page);
  }

  void shutdown() override {
    if (!context)
      return;
    // A restart under way ends now, not at its timeout.
    if (restarter)
      restarter->stop();
    for (auto& weak : pages) {
      if (auto page = weak.lock())
        page->close();
    }
    pages.clear();
    if (running)
      running->stop(kCloseTimeout);
    running.reset();
    // Last: the restart thread must outlive the Chromium it started.
    restarter.reset();
    settings.clock->stop();
    settings.decoder->stop();
    // Gives up the X selections: what pages copied goes with the runtime, as with any X client.
    settings.clipboard.reset();
    context.reset();
    VLOG(1) << "chromium engine: shut down";
  }

 private:
  // What the pipe of a Chromium does when it closes unexpectedly (on its reader thread): tell the
  // UI thread, if the engine is still there.
  ChromiumGone goneHandler() {
    std::weak_ptr<bool> engine = alive;
    return [this, engine](uint64_t number) {
      postUiTask([this, engine, number] {
        if (engine.lock())
          chromiumGone(number);
      });
    };
  }

  // UI thread: the pipe of Chromium `number` closed while the engine was running.
  void chromiumGone(uint64_t number) {
    if (failed || restarting || !running || number != running->number)
      return;
    std::string how;
    int exitCode = 0;
    if (running->process &&
        running->process->waitForExit(std::chrono::milliseconds(500), exitCode))
      how = " (engine process exited with code " + std::to_string(exitCode) + ")";
    LOG(ERROR) << "chromium engine: Chromium has gone" << how;
    bool quickDeath = std::chrono::steady_clock::now() - running->startedAt < kStableRun;
    quickDeaths = quickDeath ? quickDeaths + 1 : 0;
    // Kill what is left of it (a hung helper, a Chromium whose pipe alone closed) before starting
    // another.
    if (running->process)
      running->process->kill();
    running->stop(kCloseTimeout);
    running.reset();

    if (quickDeaths >= kRestartAttempts) {
      restartFailed("Chromium died again within " + std::to_string(kStableRun.count()) +
                    " s of each restart");
      return;
    }
    if (!restarter)
      restarter =
          std::make_unique<ChromiumRestarter>(settings, kStartupTimeout, goneHandler(), starts);
    restarting = true;
    std::weak_ptr<bool> engine = alive;
    restarter->restart(quickDeaths + 1, kRestartAttempts, [this, engine] {
      // Restart thread: the outcome is taken on the UI thread.
      postUiTask([this, engine] {
        if (engine.lock())
          restartFinished();
      });
    });
  }

  // UI thread: the restart thread is done.
  void restartFinished() {
    if (!restarting || !restarter)
      return;
    restarting = false;
    std::string reason;
    running = restarter->take(reason);
    if (!running) {
      restartFailed(reason);
      return;
    }
    context = running->context;
    if (!context->connection->isConnected()) {
      // It died before this thread heard of it; its death was ignored while restarting.
      chromiumGone(running->number);
      return;
    }
    std::vector<std::weak_ptr<ChromiumPage>> open = openPages();
    LOG(WARNING) << "chromium engine: Chromium restarted; reopening " << open.size()
                 << " page(s) at their last address";
    for (auto& weak : open) {
      if (auto page = weak.lock())
        page->restart(context);
    }
  }

  void restartFailed(const std::string& reason) {
    failed = true;
    LOG(ERROR) << "chromium engine: Chromium could not be restarted (" << reason
               << "); every browser reports a load error";
    for (auto& weak : openPages()) {
      if (auto page = weak.lock())
        page->engineFailed(true);
    }
  }

  // A page's host may close browsers while it hears of a restart; the list is walked on a copy.
  std::vector<std::weak_ptr<ChromiumPage>> openPages() {
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::weak_ptr<ChromiumPage>& p) { return p.expired(); }),
                pages.end());
    return pages;
  }

  // Fixed at start.
  ChromiumStartSettings settings;

  // The running Chromium; null while it restarts, after it failed and after shutdown.
  std::unique_ptr<RunningChromium> running;
  // What the pages of the running (or last) Chromium share; null before start and after shutdown.
  std::shared_ptr<EngineContext> context;
  std::atomic<uint64_t> starts{0};  // also counted on the restart thread
  int quickDeaths = 0;              // deaths in a row, each within kStableRun of its start
  bool restarting = false;          // a restart is under way on the restart thread
  bool failed = false;              // could not be restarted; the engine stays down
  // Made at the first restart; lives until shutdown (see ChromiumRestarter).
  std::unique_ptr<ChromiumRestarter> restarter;

  std::vector<std::weak_ptr<ChromiumPage>> pages;
  ChromiumCookies cookies{[this]() -> std::shared_ptr<DevToolsConnection> {
    return running && context && !restarting && !failed ? context->connection : nullptr;
  }};
  // Tasks posted for the engine run only while it exists.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<Engine> createChromiumEngine(const EngineConfig& config) {
  auto engine = std::make_unique<ChromiumEngine>();
  engine->start(config);
  return engine;
}

}  // namespace cefstandin
