// The engine's processes: the runtime starts tavrel-helper as the engine process, which starts
// Chromium as its own child with the DevTools pipe on descriptors 3 (Chromium reads) and 4
// (Chromium writes).
#ifndef TAVREL_STANDIN_CHROMIUM_ENGINEPROCESS_H_
#define TAVREL_STANDIN_CHROMIUM_ENGINEPROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cefstandin {

// The sub-process type CefExecuteProcess hands to runEngineProcess.
constexpr const char kEngineProcessType[] = "tavrel-engine";
// Name prefix of the runtime's private Chromium profiles; the engine process removes only
// directories so named.
constexpr const char kProfilePrefix[] = "tavrel-chromium-";

// What the engine process needs to start Chromium.
struct ChromiumLaunch {
  std::string binary;       // resolved Chromium executable
  std::string userDataDir;  // fresh private profile directory
  std::string deviceScale;  // process-wide device scale factor, e.g. "1" or "2"
};

// Chromium's command line for `launch` (argv[0] first). The sandbox is switched off only when
// `runningAsRoot`, where Chromium refuses to start with it.
std::vector<std::string> chromiumArguments(const ChromiumLaunch& launch, bool runningAsRoot);

// The helper's command line that makes its CefExecuteProcess run the engine process.
std::vector<std::string> engineProcessArguments(const std::string& helper,
                                                const ChromiumLaunch& launch);

// Reads an engine process command line back; false when a required switch is missing.
bool parseEngineProcessArguments(int argc, char** argv, ChromiumLaunch& launch);

// The Chromium executable an extraction directory's `chromium` entry names: the entry itself or
// its link target, or a known executable inside when it is a directory. Throws std::runtime_error
// with the reason when there is none.
std::string resolveChromiumBinary(const std::string& extractionDir);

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

// A fresh private directory under $TMPDIR (or /tmp); throws std::runtime_error when it cannot be
// made.
std::string makePrivateDirectory(const std::string& prefix);
// Removes `path` and everything below it without following links; false (with `error`) on failure.
bool removeDirectoryTree(const std::string& path, std::string& error);
// Removes a profile Chromium has just left: its last children may still be writing as they go, so
// failures are retried for up to a second. A profile already gone counts as removed.
bool removeProfileDirectory(const std::string& path, std::string& error);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_ENGINEPROCESS_H_
