#include "MainTaskQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

using namespace std::chrono_literals;

// CEF's message loop as the queue sees it: run blocks until a quit arrives; a quit posted while no
// loop runs ends the next one, as CEF runs a posted quit in whichever loop runs next.
class FakeMessageLoop {
 public:
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [this] { return quits > 0; });
    --quits;
  }
  void quit() {
    std::lock_guard<std::mutex> lock(mutex);
    ++quits;
    changed.notify_all();
  }
  // Waits until `done` holds (checked under the loop's lock); false after five seconds.
  template <typename Predicate>
  bool waitFor(Predicate done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, done);
  }

  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int quits = 0;
  bool mainDone = false;
};

TEST(MainTaskQueueTest, RunsTasksInOrderAndDropsWhatWaitsAtTheStop) {
  MainTaskQueue queue;
  std::vector<std::string> ran;
  queue.post([&] { ran.push_back("a"); });
  queue.post([&] { ran.push_back("b"); });
  queue.post([&] { throw std::runtime_error("task failure"); });
  queue.post([&] {
    ran.push_back("c");
    queue.stop([&] { ran.push_back("quit"); });
  });
  queue.post([&] { ran.push_back("dropped"); });
  queue.run();
  queue.post([&] { ran.push_back("after stop"); });
  queue.stop([&] { ran.push_back("second quit"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "quit"}));
  EXPECT_TRUE(queue.waitUntilIdle(0ms));
}

// Two queued message loops and the host gone: the stop's quit ends the running loop, and the main
// thread must not take the second loop, which nobody would quit. The quit is held until the main
// thread has either left the queue or started the second loop, which forces the interleaving in
// which a quit sent before the stop hangs the program.
TEST(MainTaskQueueTest, NoQueuedLoopOutlivesTheStop) {
  MainTaskQueue queue;
  FakeMessageLoop loop;
  queue.post([&] { loop.run(); });
  queue.post([&] { loop.run(); });
  std::thread mainThread([&] {
    queue.run();
    std::lock_guard<std::mutex> lock(loop.mutex);
    loop.mainDone = true;
    loop.changed.notify_all();
  });
  ASSERT_TRUE(loop.waitFor([&] { return loop.started == 1; }));

  queue.stop([&] {
    loop.quit();
    loop.waitFor([&] { return loop.mainDone || loop.started == 2; });
  });

  const bool mainLeft = loop.waitFor([&] { return loop.mainDone; });
  {
    std::lock_guard<std::mutex> lock(loop.mutex);
    EXPECT_EQ(loop.started, 1) << "a queued loop started after the stop";
  }
  EXPECT_TRUE(mainLeft) << "the main thread still runs a loop";
  if (!mainLeft)
    loop.quit();
  mainThread.join();
}

}  // namespace
}  // namespace tavrel
