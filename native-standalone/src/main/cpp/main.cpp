// Entry of tavrel-standalone: the out-of-process browser host. Standard output carries protocol
// lines only; the usage line and the channel's diagnostics go to standard error, logs to CEF's log.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Browser.h"
#include "CefUtil.h"
#include "MessageChannel.h"
#include "ProcessStartup.h"
#include "include/base/cef_logging.h"

namespace {

// Tasks handed from the reader thread to the main thread, which is CEF's UI thread.
// Thread safety: safe; `tasks` and the stop hand-over under `mutex`. The main thread is the only
// waiter.
class MainTaskQueue {
 public:
  // Any thread: appends `task` and wakes the main thread; does not wait for it to run.
  void post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    condition.notify_one();
  }

  // Reader thread, once: the main thread finishes its current task and leaves the loop.
  void requestStop() {
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = true;
    condition.notify_one();
  }

  // Main thread: runs tasks in order until the stop is requested. Tasks still queued then are
  // dropped unrun.
  void run() {
    while (!stopRequested) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return stopRequested || !tasks.empty(); });
        if (stopRequested || tasks.empty())
          continue;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      try {
        task();
      } catch (const std::exception& e) {
        LOG(ERROR) << "main thread task failed: " << e.what();
      }
    }
  }

 private:
  std::deque<std::function<void()>> tasks;
  std::mutex mutex;
  std::condition_variable condition;
  std::atomic<bool> stopRequested{false};
};

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments = tavrel::programArguments(argc, argv);
  if (arguments.size() != 2) {
    std::cerr << "usage: " << (arguments.empty() ? "tavrel-standalone" : arguments[0])
              << " cefExtractionDir" << std::endl;
    return 1;
  }
  tavrel::prepareProtocolStreams();
  // The reader thread never writes standard output itself outside the channel's lock.
  std::cin.tie(nullptr);

  const std::string cefExtractionDir = arguments[1];
  tavrel::MessageChannel channel;
  MainTaskQueue mainTasks;

  channel.registerHandler("cefstartmsgloop", [&mainTasks](const std::string&, std::string&) {
    mainTasks.post([] { tavrel::CefUtil::runMessageLoop(); });
  });
  channel.registerHandler("cefdomsgloopwork", [&mainTasks](const std::string&, std::string&) {
    mainTasks.post([] { tavrel::CefUtil::doMessageLoopWork(); });
  });
  channel.registerHandler("cefquitmsgloop", [](const std::string&, std::string&) {
    tavrel::CefUtil::quitMessageLoop();
  });

  tavrel::BrowserManager browserManager(channel);

  std::thread readerThread;
  try {
    readerThread = std::thread([&channel, &mainTasks] {
      // readLoop fails the requests still waiting, so a paint callback blocked on the host returns.
      channel.readLoop();
      // The host is gone or done: a running message loop would never be quit by it.
      tavrel::CefUtil::quitMessageLoop();
      mainTasks.requestStop();
    });
  } catch (const std::exception& e) {
    std::cerr << "failed to start the reader thread: " << e.what() << std::endl;
    return 1;
  }

  // The result is not examined: a failed start still serves the host, whose browsers then never
  // become ready. Creation requests waiting for this go on either way.
  try {
    tavrel::CefUtil::initialize(cefExtractionDir);
  } catch (const std::exception& e) {
    std::cerr << "CEF initialisation failed: " << e.what() << std::endl;
  }
  browserManager.markRuntimeStarted();

  mainTasks.run();

  tavrel::CefUtil::shutdown();
  readerThread.join();
  return 0;
}
