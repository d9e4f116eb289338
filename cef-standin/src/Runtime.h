// Internal services of the runtime shared by its parts (browsers, engines, sub-processes).
#ifndef TAVREL_STANDIN_RUNTIME_H_
#define TAVREL_STANDIN_RUNTIME_H_

#include <functional>
#include <string>

namespace cefstandin {

// Posts `task` to the UI thread's queue. Safe from any thread. False (task dropped) while the
// runtime is not running.
bool postUiTask(std::function<void()> task);

// True on the thread that initialised the running runtime.
bool onUiThread();

// The runtime's settings that engines need, as UTF-8. Valid from CefInitialize to CefShutdown.
struct RuntimeConfig {
  std::string subprocessPath;  // browser_subprocess_path
  std::string resourcesDir;    // resources_dir_path (the extraction directory)
  std::string logFile;         // log_file
};
const RuntimeConfig& runtimeConfig();

class Engine;
// The running runtime's engine (UI thread only); null while not running.
Engine* currentEngine();

// Closes every open browser: engine views closed, OnBeforeClose delivered, client references
// released. Called by CefShutdown on the UI thread before the engine shuts down. (browser/)
void closeAllBrowsers();

// Runs the engine's browser process inside a sub-process started with --type=tavrel-engine; returns
// its exit code. (chromium/)
int runEngineProcess(int argc, char** argv);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_RUNTIME_H_
