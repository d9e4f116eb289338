/*
 * Runs Chromium starts on one worker thread that this object owns, so a start that waits out its
 * timeout never blocks the thread asking for it. ask() passes a request to run() through the
 * fields under `lock` and signals `wake`; run() tries the attempts, stores the outcome and calls
 * the request's callback, and take() collects the outcome and clears `busy`, which lets the next
 * request in.
 */
#include "chromium/ChromiumRestarter.h"

#include <stdexcept>
#include <utility>

#include "include/base/cef_logging.h"

namespace cefstandin {

ChromiumRestarter::ChromiumRestarter(ChromiumStartSettings settings,
                                     std::chrono::milliseconds timeout,
                                     ChromiumGone gone,
                                     std::atomic<uint64_t>& starts)
    : settings(std::move(settings)),
      timeout(timeout),
      gone(std::move(gone)),
      starts(starts),
      thread([this] { run(); }) {}

ChromiumRestarter::~ChromiumRestarter() {
  // Stopping first makes an attempt under way fail at once, so join() waits only for its cleanup.
  stop();
  if (thread.joinable())
    thread.join();
}

void ChromiumRestarter::restart(int firstAttempt, int lastAttempt, std::function<void()> done) {
  ask(false, firstAttempt, lastAttempt, std::move(done));
}

void ChromiumRestarter::start(std::function<void()> done) {
  ask(true, 1, 1, std::move(done));
}

void ChromiumRestarter::ask(bool firstStart,
                            int firstAttempt,
                            int lastAttempt,
                            std::function<void()> done) {
  {
    std::lock_guard<std::mutex> guard(lock);
    // `busy` stays set until take(), so a request made before the outcome is taken is dropped
    // along with its callback.
    if (stopping || busy)
      return;
    busy = true;
    initial = firstStart;
    first = firstAttempt;
    last = lastAttempt;
    finished = std::move(done);
    outcome.reset();
    failure.clear();
  }
  wake.notify_all();
}

std::unique_ptr<RunningChromium> ChromiumRestarter::take(std::string& reason) {
  std::lock_guard<std::mutex> guard(lock);
  busy = false;
  reason = failure;
  return std::move(outcome);
}

void ChromiumRestarter::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  wake.notify_all();
  abandon.abandon();
}

void ChromiumRestarter::run() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    // `finished` is moved out below while `busy` stays true, so after one request this waits until
    // ask() stores a new callback.
    wake.wait(guard, [this] { return stopping || (busy && finished); });
    if (stopping)
      break;
    const int from = first, to = last;
    const bool firstStart = initial;
    std::function<void()> done = std::move(finished);
    finished = nullptr;
    guard.unlock();

    std::unique_ptr<RunningChromium> started;
    std::string reason;
    // restart(2, 3) tries attempt 2, and 3 only if 2 threw; each attempt takes a new number from
    // `starts`. With `to` below `from` no attempt runs: a null outcome and an empty reason.
    for (int attempt = from; attempt <= to && !abandon.isAbandoned(); ++attempt) {
      if (firstStart)
        VLOG(1) << "chromium engine: starting Chromium";
      else
        LOG(ERROR) << "chromium engine: restarting Chromium (attempt " << attempt << " of " << to
                   << ")";
      try {
        started = startChromium(settings, ++starts, timeout, gone, &abandon);
        break;
      } catch (const std::exception& e) {
        reason = e.what();
        LOG(ERROR) << reason;
      }
    }

    guard.lock();
    if (stopping) {
      // Nobody takes it: ended here, on the thread that started it.
      guard.unlock();
      // Reset with the lock released, because ending a Chromium waits on its process and pipe.
      started.reset();
      guard.lock();
      break;
    }
    outcome = std::move(started);
    failure = reason;
    guard.unlock();
    // Called without the lock, so the callback can take `lock` itself.
    done();
    guard.lock();
  }
}

}  // namespace cefstandin
