/*
 * Launches one Chromium as an engine process that speaks DevTools over a pipe, and tears it down
 * again. startChromium fills a RunningChromium with the process, connection and profile, then runs
 * the opening DevTools commands; on any throw it undoes everything through RunningChromium::stop.
 * A StartAbandon shared with another thread holds the connection while the start waits on it, so
 * abandon() can close it and fail the pending command. The shared `stopping` flag tells the
 * connection's close callback whether the close was asked for.
 */
#include "chromium/ChromiumStart.h"

#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "chromium/JsonFields.h"
#include "chromium/PageFiles.h"
#include "chromium/ProfileDirectory.h"
#include "chromium/Targets.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

// How long stop() waits for the pipe to close after the browser process has exited or been killed.
constexpr auto kDisconnectTimeout = std::chrono::seconds(2);

}  // namespace

RunningChromium::~RunningChromium() {
  stop(std::chrono::milliseconds(0));
}

void RunningChromium::stop(std::chrono::milliseconds grace) {
  *stopping = true;
  DevToolsConnection* connection = context ? context->connection.get() : nullptr;
  if (process) {
    int exitCode = 0;
    // Browser.close is sent only when there is time to wait for it; with zero grace the process is
    // killed straight away.
    if (grace.count() > 0 && connection && connection->isConnected())
      connection->send("Browser.close", json::object());
    if (!process->waitForExit(grace, exitCode)) {
      if (grace.count() > 0)
        LOG(WARNING) << "chromium engine: Chromium did not close within "
                     << std::chrono::duration_cast<std::chrono::seconds>(grace).count()
                     << " s; killed";
      process->kill();
    }
    // Chromium's pipe closes when its browser process is gone; then its profile is free.
    if (connection)
      connection->waitForDisconnect(kDisconnectTimeout);
  }
  if (connection)
    connection->close();
  // A second call finds `process` null and `profileDir` empty, so it only closes the connection
  // again.
  process.reset();
  outputLog.reset();
  removeProfile();
}

void RunningChromium::removeProfile() {
  if (profileDir.empty())
    return;
  std::string error;
  if (!removeProfileDirectory(profileDir, error))
    LOG(WARNING) << "chromium engine: " << error;
  // Cleared even when removal failed, so a later stop() neither retries nor logs it again.
  profileDir.clear();
}

void StartAbandon::abandon() {
  std::shared_ptr<DevToolsConnection> connection;
  {
    std::lock_guard<std::mutex> guard(lock);
    abandoned = true;
    // Moved out under the lock but closed after it, so the close does not run with `lock` held.
    connection = std::move(watched);
  }
  // Fails the command the start waits for (on the start's thread) with "disconnected".
  if (connection)
    connection->close();
}

bool StartAbandon::isAbandoned() const {
  std::lock_guard<std::mutex> guard(lock);
  return abandoned;
}

bool StartAbandon::watch(std::shared_ptr<DevToolsConnection> connection) {
  std::lock_guard<std::mutex> guard(lock);
  // Once abandoned, a later start is refused here rather than left waiting on a connection nobody
  // will close.
  if (abandoned)
    return false;
  watched = std::move(connection);
  return true;
}

void StartAbandon::unwatch() {
  // Declared before the guard, so the connection's last reference drops after the unlock.
  std::shared_ptr<DevToolsConnection> connection;
  std::lock_guard<std::mutex> guard(lock);
  connection = std::move(watched);
}

std::shared_ptr<EngineContext> startContext(const ChromiumStartSettings& settings) {
  auto context = std::make_shared<EngineContext>();
  context->format = settings.format;
  context->decoder = settings.decoder;
  context->clipboard = settings.clipboard;
  context->source = settings.source;
  context->clock = settings.clock;
  context->decodeParallel = settings.decodeParallel;
  return context;
}

void requireRunnableHelper(const std::string& helper) {
  if (::access(helper.c_str(), X_OK) != 0)
    throw std::runtime_error("chromium engine: the sub-process executable " + helper +
                             " cannot be run");
}

std::unique_ptr<RunningChromium> startChromium(const ChromiumStartSettings& settings,
                                               uint64_t number,
                                               std::chrono::milliseconds timeout,
                                               ChromiumGone gone,
                                               StartAbandon* abandon) {
  // Checked before the profile directory is made, so this failure leaves nothing to undo.
  requireRunnableHelper(settings.helper);
  std::shared_ptr<EngineContext> fresh = startContext(settings);
  auto chromium = std::make_unique<RunningChromium>();
  chromium->number = number;
  chromium->profileDir = makePrivateDirectory(kProfilePrefix);
  ChromiumLaunch launch = settings.launch;
  launch.userDataDir = chromium->profileDir;
  try {
    if (abandon && abandon->isAbandoned())
      throw std::runtime_error("start abandoned");
    chromium->process = std::make_unique<EngineProcess>(
        settings.helper, engineProcessArguments(settings.helper, launch));
    chromium->outputLog = std::make_unique<EngineOutputLog>(chromium->process->takeOutput());
    // The callback holds the flag, not the RunningChromium, so the flag stays valid on the reader
    // thread after the object is gone.
    std::shared_ptr<std::atomic<bool>> stopping = chromium->stopping;
    fresh->connection = std::make_shared<DevToolsConnection>(
        chromium->process->takeConnection(), [stopping, gone, number] {
          // Reader thread: an expected close is not a death.
          if (!*stopping && gone)
            gone(number);
        });
    fresh->connection->start();
    if (abandon && !abandon->watch(fresh->connection))
      throw std::runtime_error("start abandoned");
    // The first command: it waits up to `timeout` for Chromium to answer, and its result gives the
    // product name logged below.
    json version = fresh->connection->call("Browser.getVersion", json::object(), "", timeout);
    fresh->targetRoutes = std::make_shared<TargetInfoRoutes>();
    watchBrowserTarget(*fresh->connection, fresh->targetRoutes);
    fresh->downloadDir = enableDownloads(*fresh->connection, chromium->profileDir);
    fresh->connection->call("Target.setDiscoverTargets", {{"discover", true}}, "", timeout);
    closeInitialPages(*fresh->connection, timeout);
    // Unwatched before returning, so a later abandon() no longer closes this running Chromium's
    // pipe.
    if (abandon)
      abandon->unwatch();
    chromium->context = fresh;
    chromium->startedAt = std::chrono::steady_clock::now();
    LOG(INFO) << "chromium engine: " << stringField(version, "product") << " in engine process "
              << chromium->process->pid() << ", profile " << chromium->profileDir;
    return chromium;
  } catch (const std::exception& e) {
    std::string reason = e.what();
    // Read before unwatch(), so a failure caused by the closed pipe is reported as "start
    // abandoned" rather than by its own message.
    const bool abandoned = abandon && abandon->isAbandoned();
    if (abandon)
      abandon->unwatch();
    *chromium->stopping = true;
    if (fresh->connection)
      fresh->connection->close();
    int exitCode = 0;
    // When the process exits within 500 ms, its code is appended: a reason "X" becomes "X (engine
    // process exited with code 1)".
    if (abandoned)
      reason = "start abandoned";
    else if (chromium->process &&
             chromium->process->waitForExit(std::chrono::milliseconds(500), exitCode))
      reason += " (engine process exited with code " + std::to_string(exitCode) + ")";
    // Killed (when still running) and its profile removed; no connection to ask it to close.
    chromium->context = fresh;
    chromium->stop(std::chrono::milliseconds(0));
    throw std::runtime_error("chromium engine: " + reason);
  }
}

}  // namespace cefstandin
