// The engine process seen from the runtime: tavrel-helper started with --type=tavrel-engine, which
// starts Chromium as its own child (EngineProcessMain.cpp) with the DevTools pipe on descriptors 3
// (Chromium reads) and 4 (Chromium writes).
#ifndef TAVREL_STANDIN_CHROMIUM_ENGINEPROCESS_H_
#define TAVREL_STANDIN_CHROMIUM_ENGINEPROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "chromium/ChromiumLaunch.h"
#include "chromium/ProfileDirectory.h"

namespace cefstandin {

// A running engine process, seen from the runtime. Not thread-safe: owned by the engine.
class EngineProcess {
 public:
  // Starts `helper` with `arguments` (arguments[0] is argv[0]); the returned object holds the
  // runtime's end of the DevTools pipe (a stream socket) and the read end of the engine's output.
  // The helper gets a parent-death signal (SIGTERM: it ends Chromium and removes the profile), so
  // neither it nor Chromium outlives the runtime. Its stdin is /dev/null and its stdout and stderr
  // go to the output pipe: a host's standard streams may carry the host's own protocol. Throws
  // std::runtime_error when the helper cannot be started.
  EngineProcess(const std::string& helper, const std::vector<std::string>& arguments);
  // Kills and reaps the helper if it still runs.
  ~EngineProcess();

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  pid_t pid() const { return helperPid; }
  // Hand the descriptors over to the caller (once each).
  int takeConnection();
  int takeOutput();
  // Waits for the helper to exit on its own; true (and `exitCode` set) when it did within
  // `timeout`.
  bool waitForExit(std::chrono::milliseconds timeout, int& exitCode);
  // Sends SIGKILL and reaps the helper; Chromium follows through its own parent-death signal.
  void kill();
  bool hasExited() const { return exited; }

 private:
  pid_t helperPid = -1;
  int connection = -1;
  int output = -1;
  bool exited = false;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_ENGINEPROCESS_H_
