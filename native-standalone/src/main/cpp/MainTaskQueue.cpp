/*
 * Reader-thread handlers post closures, and the main thread's run loop takes and runs them one at
 * a time. stop sets the flag, empties the queue and then quits CEF's loop. The running flag lets
 * waitUntilIdle tell an empty queue apart from a task that is still executing.
 */
#include "MainTaskQueue.h"

#include <exception>
#include <string>

#include "CefUtil.h"
#include "MessageChannel.h"
#include "include/base/cef_logging.h"

namespace tavrel {

void MainTaskQueue::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex);
  if (stopped)
    return;
  tasks.push_back(std::move(task));
  changed.notify_all();
}

void MainTaskQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return stopped || !tasks.empty(); });
      if (stopped)
        return;
      task = std::move(tasks.front());
      tasks.pop_front();
      // Set under the same lock as the pop, so an idle waiter never sees an empty queue before the
      // task starts.
      running = true;
    }
    try {
      task();
    } catch (const std::exception& e) {
      LOG(ERROR) << "main thread task failed: " << e.what();
    }
    // The closure and what it captured are destroyed before the queue is reported idle.
    task = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
    changed.notify_all();
  }
}

void MainTaskQueue::stop(const std::function<void()>& quitRunningLoop) {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopped)
      return;
    stopped = true;
    dropped.swap(tasks);
    changed.notify_all();
  }
  quitRunningLoop();
}

bool MainTaskQueue::waitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, timeout, [this] { return stopped || (tasks.empty() && !running); });
}

void registerMessageLoopCommands(MessageChannel& channel, MainTaskQueue& mainTasks) {
  channel.registerHandler("cefstartmsgloop", [&mainTasks](const std::string&, std::string&) {
    // The main thread stays in this loop until it quits, so later tasks wait.
    mainTasks.post([] { CefUtil::runMessageLoop(); });
  });
  channel.registerHandler("cefdomsgloopwork", [&mainTasks](const std::string&, std::string&) {
    mainTasks.post([] { CefUtil::doMessageLoopWork(); });
  });
  // Not queued: a running loop would keep a queued quit from ever running.
  channel.registerHandler("cefquitmsgloop",
                          [](const std::string&, std::string&) { CefUtil::quitMessageLoop(); });
}

}  // namespace tavrel
