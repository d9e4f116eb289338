// Work handed from the standalone program's reader thread to its main thread, which is CEF's UI
// thread, and the one way the program stops.
#ifndef TAVREL_NATIVE_STANDALONE_MAINTASKQUEUE_H_
#define TAVREL_NATIVE_STANDALONE_MAINTASKQUEUE_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tavrel {

class MessageChannel;

// Thread safety: safe; `tasks`, `stopped` and `running` under `mutex`. Only the main thread runs
// tasks (run); any thread posts and stops. At the stop the queued tasks are dropped unrun.
class MainTaskQueue {
 public:
  MainTaskQueue() = default;
  MainTaskQueue(const MainTaskQueue&) = delete;
  MainTaskQueue& operator=(const MainTaskQueue&) = delete;

  // Any thread: appends `task` and wakes the main thread; does not wait for it to run. After the
  // stop the task is dropped.
  void post(std::function<void()> task);

  // Main thread: runs the tasks in order, each to its end with no lock held, until the stop.
  // A failing task is logged and the loop goes on.
  void run();

  // Any thread, once the host is done. One state change under the lock stops the queue and drops
  // what waits in it; only then is `quitRunningLoop` called, so the quit reaches the message loop
  // that runs or that the main thread took just before the stop (CEF runs a posted quit in the
  // loop that runs next), and no queued loop can start after it. Later calls do nothing.
  void stop(const std::function<void()>& quitRunningLoop);

  // Waits until no task is queued or running, or the queue has stopped; false after `timeout`.
  // Lets a driver of the program (the fuzzer, tests) pace its input.
  bool waitUntilIdle(std::chrono::milliseconds timeout);

 private:
  std::deque<std::function<void()>> tasks;
  bool stopped = false;
  bool running = false;
  std::mutex mutex;
  // Signalled on every post, task end and the stop.
  std::condition_variable changed;
};

// Registers "cefstartmsgloop" and "cefdomsgloopwork", which queue CEF's message loop (run until
// quit) and one pass of its work on `mainTasks`, and "cefquitmsgloop", which posts CEF's quit at
// once. `mainTasks` must outlive the handlers' use.
void registerMessageLoopCommands(MessageChannel& channel, MainTaskQueue& mainTasks);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_MAINTASKQUEUE_H_
