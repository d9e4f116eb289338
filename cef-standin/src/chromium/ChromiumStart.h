// Starting one Chromium (the engine process, its DevTools pipe, a fresh private profile) and ending
// it again; a start can be abandoned from another thread.
#ifndef TAVREL_STANDIN_CHROMIUM_CHROMIUMSTART_H_
#define TAVREL_STANDIN_CHROMIUM_CHROMIUMSTART_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "chromium/ChromiumLaunch.h"
#include "chromium/ChromiumPage.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/EngineOutputLog.h"
#include "chromium/EngineProcess.h"

namespace cefstandin {

// What every start of the engine's Chromium shares. Fixed when the engine starts.
struct ChromiumStartSettings {
  std::string helper;     // tavrel-helper
  ChromiumLaunch launch;  // without the profile: every start makes its own
  std::string format;
  EngineContext::FrameSource source = EngineContext::FrameSource::kScreencast;
  std::shared_ptr<FrameDecoder> decoder;
  std::shared_ptr<FrameClock> clock;
  int decodeParallel = 1;
  std::shared_ptr<DesktopClipboard> clipboard;
};

// One running Chromium. Not thread-safe: owned by one thread at a time (the thread that started
// it, then the UI thread). The engine process's parent-death signal follows the thread that
// started it, so that thread must outlive it.
class RunningChromium {
 public:
  RunningChromium() = default;
  // Ends it at once if it still runs.
  ~RunningChromium();

  RunningChromium(const RunningChromium&) = delete;
  RunningChromium& operator=(const RunningChromium&) = delete;

  // Ends it: asks Chromium to close and waits up to `grace` (none: killed at once), then kills
  // what is left and removes the profile. The connection stays in `context`, closed. Idempotent.
  void stop(std::chrono::milliseconds grace);

  uint64_t number = 0;  // counts the engine's starts; tells this one's disconnect from older ones
  std::unique_ptr<EngineProcess> process;  // null once stopped
  std::unique_ptr<EngineOutputLog> outputLog;
  std::string profileDir;
  std::shared_ptr<EngineContext> context;
  std::chrono::steady_clock::time_point startedAt;
  // Set before it is ended on purpose; read on the connection's reader thread, where a close that
  // was asked for is not reported as a death.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);

 private:
  void removeProfile();
};

// Lets another thread end a start under way at once: the start's pipe is closed, so the command it
// waits for fails now instead of at its timeout. Thread safety: safe, all under `lock`.
class StartAbandon {
 public:
  // Any thread: the start under way fails at once, later ones at their first step. Final.
  void abandon();
  bool isAbandoned() const;

  // The start's own side: the connection abandon() closes; false when abandoned already.
  bool watch(std::shared_ptr<DevToolsConnection> connection);
  void unwatch();

 private:
  mutable std::mutex lock;
  bool abandoned = false;
  std::shared_ptr<DevToolsConnection> watched;
};

// Runs on the reader thread of a Chromium's pipe when it closes while nobody was ending it; gets
// that Chromium's number.
using ChromiumGone = std::function<void(uint64_t number)>;

// A context with what every start shares (`settings`), and no connection yet.
std::shared_ptr<EngineContext> startContext(const ChromiumStartSettings& settings);

// Throws std::runtime_error ("chromium engine: ...") when `helper` cannot be run.
void requireRunnableHelper(const std::string& helper);

// Starts a Chromium numbered `number` and waits (up to `timeout` per command) until it answers
// and its own first pages are closed. Throws std::runtime_error with the reason ("chromium engine:
// ..."), everything undone; also when `abandon` (may be null) is abandoned.
std::unique_ptr<RunningChromium> startChromium(const ChromiumStartSettings& settings,
                                               uint64_t number,
                                               std::chrono::milliseconds timeout,
                                               ChromiumGone gone,
                                               StartAbandon* abandon);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_CHROMIUMSTART_H_
