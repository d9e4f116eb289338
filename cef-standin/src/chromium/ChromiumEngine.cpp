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

// Not thread-safe: created, used and shut down on the UI thread.
class ChromiumEngine : public Engine {
 public:
  ChromiumEngine() = default;
  ~ChromiumEngine() override { shutdown(); }

  const char* name() const override { return "chromium"; }

  // Starts the engine process and waits (bounded) until Chromium answers on its pipe.
  void start(const EngineConfig& config) {
    ChromiumLaunch launch;
    launch.binary = resolveChromiumBinary(config.extractionDir);
    std::string helper = config.subprocessPath.empty() ? config.extractionDir + "/tavrel-helper"
                                                       : config.subprocessPath;
    if (::access(helper.c_str(), X_OK) != 0)
      throw std::runtime_error("the sub-process executable " + helper + " cannot be run");
    launch.deviceScale = processScaleSetting();
    const char* format = std::getenv("TAVREL_SCREENCAST_FORMAT");
    auto context = std::make_shared<EngineContext>();
    context->format = format && std::string(format) == "jpeg" ? "jpeg" : "png";
    profileDir = makePrivateDirectory(kProfilePrefix);
    launch.userDataDir = profileDir;
    try {
      process = std::make_unique<EngineProcess>(helper, engineProcessArguments(helper, launch));
      outputLog = std::make_unique<EngineOutputLog>(process->takeOutput());
      auto stopping = this->stopping;
      context->connection =
          std::make_shared<DevToolsConnection>(process->takeConnection(), [stopping] {
            if (!*stopping)
              LOG(ERROR) << "chromium engine: Chromium has gone; its pages stay as they were";
          });
      context->connection->start();
      json version =
          context->connection->call("Browser.getVersion", json::object(), "", kStartupTimeout);
      context->targetRoutes = std::make_shared<TargetInfoRoutes>();
      watchBrowserTarget(*context->connection, context->targetRoutes);
      context->connection->call("Target.setDiscoverTargets", {{"discover", true}}, "",
                                kStartupTimeout);
      closeInitialPages(*context->connection, kStartupTimeout);
      context->decoder = std::make_shared<FrameDecoder>();
      this->context = context;
      LOG(INFO) << "chromium engine: " << stringField(version, "product") << " in engine process "
                << process->pid() << ", profile " << profileDir;
    } catch (const std::exception& e) {
      std::string reason = e.what();
      if (context->connection)
        context->connection->close();
      int exitCode = 0;
      if (process && process->waitForExit(std::chrono::milliseconds(500), exitCode))
        reason += " (engine process exited with code " + std::to_string(exitCode) + ")";
      *stopping = true;
      process.reset();
      outputLog.reset();
      removeProfile();
      throw std::runtime_error("chromium engine: " + reason);
    }
  }

  std::unique_ptr<EngineView> createView(ViewHost& host) override {
    auto page = std::make_shared<ChromiumPage>(host, context);
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::weak_ptr<ChromiumPage>& p) { return p.expired(); }),
                pages.end());
    pages.push_back(page);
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
    DevToolsConnection& connection = *context->connection;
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
    connection.close();
    context->decoder->stop();
    context.reset();
    process.reset();
    outputLog.reset();
    removeProfile();
    VLOG(1) << "chromium engine: shut down";
  }

 private:
  void removeProfile() {
    if (profileDir.empty())
      return;
    std::string error;
    if (!removeProfileDirectory(profileDir, error))
      LOG(WARNING) << "chromium engine: " << error;
    profileDir.clear();
  }

  std::shared_ptr<EngineContext> context;  // null before start and after shutdown
  std::unique_ptr<EngineProcess> process;
  std::unique_ptr<EngineOutputLog> outputLog;
  std::string profileDir;
  std::vector<std::weak_ptr<ChromiumPage>> pages;
  // Read on the reader thread when the pipe closes: an expected close is not an error.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::unique_ptr<Engine> createChromiumEngine(const EngineConfig& config) {
  auto engine = std::make_unique<ChromiumEngine>();
  engine->start(config);
  return engine;
}

}  // namespace cefstandin
