// Lifecycle of the runtime and its UI-thread task queue.
#include "resource/ResourceLoads.h"
#include "Runtime.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Logging.h"
#include "Platform.h"
#include "engine/Engine.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_task.h"

namespace cefstandin {
namespace {

// Upper bound of tasks one CefDoMessageLoopWork runs, so a task that keeps posting cannot pin the
// caller's thread.
constexpr size_t kMaxTasksPerPump = 10000;

// Thread safety: every field is guarded by `mutex`, except `engine` and `config`, which only the UI
// thread touches while the runtime runs (config is written before `running` is published).
struct RuntimeState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool running = false;
  std::thread::id uiThread;
  int runDepth = 0;
  bool quitRequested = false;

  RuntimeConfig config;
  CefRefPtr<CefApp> app;
  std::unique_ptr<Engine> engine;
};

RuntimeState& state() {
  static RuntimeState* instance = new RuntimeState();  // never destroyed: used until process exit
  return *instance;
}

// Runs one UI task. A task that throws (a thread the system would not start, say) is logged and
// the loop goes on: one failed operation must not stop every browser's painting.
void runUiTask(std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    LOG(ERROR) << "UI task failed: " << e.what();
  }
  task = nullptr;
}

std::function<void()> takeTask(std::unique_lock<std::mutex>&) {
  RuntimeState& s = state();
  std::function<void()> task = std::move(s.tasks.front());
  s.tasks.pop_front();
  return task;
}

bool onUiThreadLocked() {
  RuntimeState& s = state();
  return s.running && s.uiThread == std::this_thread::get_id();
}

bool hasChromiumEntry(const std::string& dir) {
  if (dir.empty())
    return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(
      std::filesystem::u8path(dir) / "chromium", ec));
}

}  // namespace

bool postUiTask(std::function<void()> task) {
  RuntimeState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.running)
      return false;
    s.tasks.push_back(std::move(task));
  }
  s.wake.notify_one();
  return true;
}

bool onUiThread() {
  RuntimeState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return onUiThreadLocked();
}

const RuntimeConfig& runtimeConfig() {
  return state().config;
}

Engine* currentEngine() {
  return state().engine.get();
}

}  // namespace cefstandin

using namespace cefstandin;

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  if (threadId != TID_UI || !task)
    return false;
  return cefstandin::postUiTask([task] { task->Execute(); });
}

bool CefCurrentlyOn(CefThreadId threadId) {
  return threadId == TID_UI && cefstandin::onUiThread();
}

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void*) {
  std::vector<std::string> arguments = cefstandin::platform::processArguments(args);
  std::string type;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].compare(0, 7, "--type=") == 0) {
      type = arguments[i].substr(7);
      break;
    }
  }
  if (type.empty())
    return -1;  // the browser process: the caller goes on to CefInitialize
  if (type == "tavrel-engine") {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    return cefstandin::runEngineProcess(static_cast<int>(arguments.size()), argv.data());
  }
  std::fprintf(stderr, "unsupported sub-process type: %s\n", type.c_str());
  return 1;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
  auto& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.running) {
      LOG(ERROR) << "CefInitialize called while the runtime is running";
      return false;
    }
  }
  if (settings.multi_threaded_message_loop) {
    LOG(ERROR) << "multi_threaded_message_loop is not supported on this platform";
    return false;
  }

  const std::string logFile = CefString(const_cast<cef_string_t*>(&settings.log_file)).ToString();
  std::string error;
  if (!cefstandin::configureLog(logFile, settings.log_severity, error)) {
    LOG(ERROR) << error;
    return false;
  }

  s.config.subprocessPath =
      CefString(const_cast<cef_string_t*>(&settings.browser_subprocess_path)).ToString();
  s.config.resourcesDir =
      CefString(const_cast<cef_string_t*>(&settings.resources_dir_path)).ToString();
  s.config.logFile = logFile;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running = true;
    s.uiThread = std::this_thread::get_id();
    s.runDepth = 0;
    s.quitRequested = false;
  }

  cefstandin::EngineConfig engineConfig{s.config.resourcesDir, s.config.subprocessPath};
  try {
    if (hasChromiumEntry(s.config.resourcesDir))
      s.engine = cefstandin::createChromiumEngine(engineConfig);
    else
      s.engine = cefstandin::createSyntheticEngine(engineConfig);
  } catch (const std::exception& e) {
    LOG(ERROR) << "failed to start the rendering engine: " << e.what();
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.running = false;
      dropped.swap(s.tasks);
    }
    return false;
  }
  s.app = application;
  return true;
}

void CefShutdown() {
  auto& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.running) {
      LOG(WARNING) << "CefShutdown called while the runtime is not running";
      return;
    }
    if (s.uiThread != std::this_thread::get_id()) {
      LOG(ERROR) << "CefShutdown must be called on the UI thread";
      return;
    }
  }
  cefstandin::closeAllBrowsers();
  cefstandin::resources::finishLoads(2000);
  cefstandin::resources::clearFactories();
  if (s.engine) {
    s.engine->shutdown();
    s.engine.reset();
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running = false;
    s.quitRequested = false;
    dropped.swap(s.tasks);
  }
  // Unrun tasks are destroyed outside the lock: they may release clients whose destructors log.
  dropped.clear();
  s.app = nullptr;
}

void CefDoMessageLoopWork() {
  auto& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!onUiThreadLocked())
    return;
  for (size_t n = 0; n < kMaxTasksPerPump && !s.tasks.empty() && s.running; ++n) {
    std::function<void()> task = cefstandin::takeTask(lock);
    lock.unlock();
    cefstandin::runUiTask(task);
    lock.lock();
  }
}

void CefRunMessageLoop() {
  auto& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!onUiThreadLocked()) {
    lock.unlock();
    LOG(ERROR) << "CefRunMessageLoop must be called on the UI thread of a running runtime";
    return;
  }
  if (s.runDepth > 0) {
    lock.unlock();
    LOG(ERROR) << "CefRunMessageLoop is already running";
    return;
  }
  ++s.runDepth;
  s.quitRequested = false;
  while (true) {
    s.wake.wait(lock, [&] { return s.quitRequested || !s.tasks.empty() || !s.running; });
    if (s.quitRequested || !s.running)
      break;
    std::function<void()> task = cefstandin::takeTask(lock);
    lock.unlock();
    cefstandin::runUiTask(task);
    lock.lock();
  }
  s.quitRequested = false;
  --s.runDepth;
}

void CefQuitMessageLoop() {
  auto& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // A quit with no loop running is ignored, as it would be by a message loop that is not running.
    if (s.runDepth == 0)
      return;
    s.quitRequested = true;
  }
  s.wake.notify_one();
}
