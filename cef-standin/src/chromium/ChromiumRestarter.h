// Starting Chromium, and restarting a dead one, off the UI thread: a Chromium that will not start
// takes its startup timeout for each attempt, which neither the UI thread (a host's message loop, a
// Java thread pumping) nor a shutdown may wait out.
#ifndef TAVREL_STANDIN_CHROMIUM_CHROMIUMRESTARTER_H_
#define TAVREL_STANDIN_CHROMIUM_CHROMIUMRESTARTER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "chromium/ChromiumStart.h"

namespace cefstandin {

// Thread safety: restart() and take() on the UI thread, stop() from any thread; the attempts run on
// the restart thread, which this object owns. Its fields are guarded by `lock`. The restart thread
// lives as long as this object: the engine process's parent-death signal follows the thread that
// started it, so every Chromium started here must be ended before this object is destroyed.
// After stop() a restart under way is abandoned at once (its Chromium killed, its profile removed)
// and its outcome dropped.
class ChromiumRestarter {
 public:
  // `settings`, `timeout` and `gone` as startChromium takes them; `starts` numbers the starts and
  // must outlive this object.
  ChromiumRestarter(ChromiumStartSettings settings,
                    std::chrono::milliseconds timeout,
                    ChromiumGone gone,
                    std::atomic<uint64_t>& starts);
  // Stops and joins the restart thread.
  ~ChromiumRestarter();

  ChromiumRestarter(const ChromiumRestarter&) = delete;
  ChromiumRestarter& operator=(const ChromiumRestarter&) = delete;

  // UI thread: tries attempts `first` to `last` (numbers for the log) on the restart thread, one
  // after the other until one starts; then `finished` runs there (it should post to the UI thread,
  // which take()s the outcome). Ignored while a restart is under way or after stop().
  void restart(int first, int last, std::function<void()> finished);
  // UI thread: the engine's first start, one attempt, as restart() otherwise.
  void start(std::function<void()> finished);

  // UI thread, after `finished`: the restarted Chromium, or null with `failure` set to the reason
  // of the last failed attempt.
  std::unique_ptr<RunningChromium> take(std::string& failure);

  // Any thread: abandons a restart under way at once and takes no more. Final.
  void stop();

 private:
  void run();
  void ask(bool firstStart, int first, int last, std::function<void()> finished);

  const ChromiumStartSettings settings;
  const std::chrono::milliseconds timeout;
  const ChromiumGone gone;
  std::atomic<uint64_t>& starts;
  StartAbandon abandon;

  std::mutex lock;
  std::condition_variable wake;
  // Guarded by `lock`.
  bool stopping = false;
  bool busy = false;  // a restart asked for and not yet taken
  bool initial = false;  // that restart is the engine's first start
  int first = 0, last = 0;
  std::function<void()> finished;
  std::unique_ptr<RunningChromium> outcome;
  std::string failure;

  std::thread thread;  // last: starts once the fields above exist
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_CHROMIUMRESTARTER_H_
