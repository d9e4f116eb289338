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
#include "chromium/ChromiumView.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/EngineOutputLog.h"
#include "chromium/EngineProcess.h"
#include "chromium/FrameClock.h"
#include "chromium/FramePipeline.h"
#include "chromium/JsonFields.h"
#include "chromium/Targets.h"
#include "engine/Engine.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

constexpr auto kStartupTimeout = std::chrono::seconds(30);
constexpr auto kCloseTimeout = std::chrono::seconds(5);
constexpr auto kDisconnectTimeout = std::chrono::seconds(2);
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
// A Chromium that dies (its browser process or the engine process killed) is restarted on the UI
// thread, up to kRestartAttempts times in a row, and every open page gets a fresh target at its
// last URL. A Chromium that dies again within kStableRun of a restart counts as a failed attempt,
// so a page that kills Chromium cannot keep the engine restarting forever. When no attempt
// succeeds the engine stays down: every browser gets a load error, now and on each navigation.
class ChromiumEngine : public Engine {
 public:
  ChromiumEngine() = default;
  ~ChromiumEngine() override { shutdown(); }

  const char* name() const override { return "chromium"; }

  // Starts the engine process and waits (bounded) until Chromium answers on its pipe.
  void start(const EngineConfig& config) {
    launchSettings.binary = resolveChromiumBinary(config.extractionDir);
    helper = config.subprocessPath.empty() ? config.extractionDir + "/tavrel-helper"
                                           : config.subprocessPath;
    launchSettings.deviceScale = processScaleSetting();
    const char* format = std::getenv("TAVREL_SCREENCAST_FORMAT");
    this->format = format && std::string(format) == "jpeg" ? "jpeg" : "png";
    source = frameSourceSetting();
    launchSettings.beginFrameControl = source == EngineContext::FrameSource::kBeginFrame;
    decoder = std::make_shared<FrameDecoder>(kDecoderThreads);
    clock = std::make_shared<FrameClock>();
    try {
      launch();
    } catch (...) {
      clock->stop();
      decoder->stop();
      throw;
    }
  }

  std::unique_ptr<EngineView> createView(ViewHost& host) override {
    auto page = std::make_shared<ChromiumPage>(host, context);
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::weak_ptr<ChromiumPage>& p) { return p.expired(); }),
                pages.end());
    pages.push_back(page);
    if (failed)
      page->engineFailed(false);
    else
      page->start();
    return std::make_unique<ChromiumView>(page);
  }

  void shutdown() override {
    if (!context)
      return;
    *stopping = true;
    for (auto& weak : pages) {
      if (auto page = weak.lock())
        page->close();
    }
    pages.clear();
    stopChromium();
    clock->stop();
    decoder->stop();
    context.reset();
    VLOG(1) << "chromium engine: shut down";
  }

 private:
  // Starts the engine process with a fresh profile and sets up the pipe; on success `context`
  // holds the new connection. Throws std::runtime_error with the reason, everything undone.
  void launch() {
    if (::access(helper.c_str(), X_OK) != 0)
      throw std::runtime_error("chromium engine: the sub-process executable " + helper +
                               " cannot be run");
    auto fresh = std::make_shared<EngineContext>();
    fresh->format = format;
    fresh->decoder = decoder;
    fresh->source = source;
    fresh->clock = clock;
    fresh->decodeParallel = kDecoderThreads;
    profileDir = makePrivateDirectory(kProfilePrefix);
    ChromiumLaunch settings = launchSettings;
    settings.userDataDir = profileDir;
    *stopping = false;
    try {
      process = std::make_unique<EngineProcess>(helper, engineProcessArguments(helper, settings));
      outputLog = std::make_unique<EngineOutputLog>(process->takeOutput());
      auto stopping = this->stopping;
      const uint64_t launchNumber = ++launches;
      std::weak_ptr<bool> engine = alive;
      fresh->connection = std::make_shared<DevToolsConnection>(
          process->takeConnection(), [this, stopping, launchNumber, engine] {
            // Reader thread: the engine itself is reached on the UI thread only.
            if (*stopping)
              return;
            postUiTask([this, launchNumber, engine] {
              if (engine.lock())
                chromiumGone(launchNumber);
            });
          });
      fresh->connection->start();
      json version =
          fresh->connection->call("Browser.getVersion", json::object(), "", kStartupTimeout);
      fresh->targetRoutes = std::make_shared<TargetInfoRoutes>();
      watchBrowserTarget(*fresh->connection, fresh->targetRoutes);
      fresh->downloadDir = enableDownloads(*fresh->connection, profileDir);
      fresh->connection->call("Target.setDiscoverTargets", {{"discover", true}}, "",
                              kStartupTimeout);
      closeInitialPages(*fresh->connection, kStartupTimeout);
      context = fresh;
      launchedAt = std::chrono::steady_clock::now();
      LOG(INFO) << "chromium engine: " << stringField(version, "product") << " in engine process "
                << process->pid() << ", profile " << profileDir;
    } catch (const std::exception& e) {
      std::string reason = e.what();
      *stopping = true;
      if (fresh->connection)
        fresh->connection->close();
      int exitCode = 0;
      if (process && process->waitForExit(std::chrono::milliseconds(500), exitCode))
        reason += " (engine process exited with code " + std::to_string(exitCode) + ")";
      process.reset();
      outputLog.reset();
      removeProfile();
      throw std::runtime_error("chromium engine: " + reason);
    }
  }

  // Ends the running Chromium (asks, then kills) and frees its profile. The connection stays in
  // `context`, closed.
  void stopChromium() {
    *stopping = true;
    DevToolsConnection& connection = *context->connection;
    if (process) {
      int exitCode = 0;
      if (connection.isConnected())
        connection.send("Browser.close", json::object());
      if (!process->waitForExit(kCloseTimeout, exitCode)) {
        LOG(WARNING) << "chromium engine: Chromium did not close within " << kCloseTimeout.count()
                     << " s; killed";
        process->kill();
      }
      // Chromium's pipe closes when its browser process is gone; then its profile is free.
      connection.waitForDisconnect(kDisconnectTimeout);
    }
    connection.close();
    process.reset();
    outputLog.reset();
    removeProfile();
  }

  // UI thread: the pipe of launch `launchNumber` closed while the engine was running.
  void chromiumGone(uint64_t launchNumber) {
    if (*stopping || failed || launchNumber != launches || !context)
      return;
    std::string how;
    int exitCode = 0;
    if (process && process->waitForExit(std::chrono::milliseconds(500), exitCode))
      how = " (engine process exited with code " + std::to_string(exitCode) + ")";
    LOG(ERROR) << "chromium engine: Chromium has gone" << how;
    bool quickDeath = std::chrono::steady_clock::now() - launchedAt < kStableRun;
    quickDeaths = quickDeath ? quickDeaths + 1 : 0;
    // Kill what is left of it (a hung helper, a Chromium whose pipe alone closed) before starting
    // another.
    if (process)
      process->kill();
    stopChromium();

    std::string reason =
        "Chromium died again within " + std::to_string(kStableRun.count()) + " s of each restart";
    bool restarted = false;
    for (int attempt = quickDeaths + 1; attempt <= kRestartAttempts; ++attempt) {
      LOG(ERROR) << "chromium engine: restarting Chromium (attempt " << attempt << " of "
                 << kRestartAttempts << ")";
      try {
        launch();
        restarted = true;
        break;
      } catch (const std::exception& e) {
        reason = e.what();
        LOG(ERROR) << reason;
      }
    }
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::weak_ptr<ChromiumPage>& p) { return p.expired(); }),
                pages.end());
    // A page's host may close browsers while it hears of this; the list is walked on a copy.
    std::vector<std::weak_ptr<ChromiumPage>> open = pages;
    if (restarted) {
      LOG(WARNING) << "chromium engine: Chromium restarted; reopening " << open.size()
                   << " page(s) at their last address";
      for (auto& weak : open) {
        if (auto page = weak.lock())
          page->restart(context);
      }
      return;
    }
    failed = true;
    LOG(ERROR) << "chromium engine: Chromium could not be restarted (" << reason
               << "); every browser reports a load error";
    for (auto& weak : open) {
      if (auto page = weak.lock())
        page->engineFailed(true);
    }
  }

  void removeProfile() {
    if (profileDir.empty())
      return;
    std::string error;
    if (!removeProfileDirectory(profileDir, error))
      LOG(WARNING) << "chromium engine: " << error;
    profileDir.clear();
  }

  // Fixed at start.
  ChromiumLaunch launchSettings;  // without the profile: every launch makes its own
  std::string helper;
  std::string format;
  EngineContext::FrameSource source = EngineContext::FrameSource::kScreencast;
  std::shared_ptr<FrameDecoder> decoder;
  std::shared_ptr<FrameClock> clock;

  // The running Chromium.
  std::shared_ptr<EngineContext> context;  // null before start and after shutdown
  std::unique_ptr<EngineProcess> process;  // null while none runs
  std::unique_ptr<EngineOutputLog> outputLog;
  std::string profileDir;
  uint64_t launches = 0;
  std::chrono::steady_clock::time_point launchedAt;
  int quickDeaths = 0;  // deaths in a row, each within kStableRun of its launch
  bool failed = false;  // could not be restarted; the engine stays down

  std::vector<std::weak_ptr<ChromiumPage>> pages;
  // Read on the reader thread when the pipe closes: an expected close is not an error.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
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
