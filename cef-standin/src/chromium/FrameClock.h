// Frames pulled from Chromium with HeadlessExperimental.beginFrame (Chromium started with
// begin-frame control): a page renders when it is asked to, so a frame can be asked for right
// after an input event instead of waiting for the screencast's next one.
//
// Chromium's display compositor takes one begin-frame at a time for the whole browser (an
// overlapping one crashes its GPU process), so the clock keeps exactly one in flight and hands the
// turns to the pages that want a frame, in order: every page at the display rate (60 Hz), and a
// page right after its input.
//
// Every turn asks for a screenshot: a begin-frame with one always draws, captures and reports
// damage, so no cheaper probe can tell a page that changed from one that did not. A page that
// does not change therefore still costs Chromium a capture and a PNG encoding 60 times a second,
// which is why the engine takes its frames from the screencast unless told otherwise.
#ifndef TAVREL_STANDIN_CHROMIUM_FRAMECLOCK_H_
#define TAVREL_STANDIN_CHROMIUM_FRAMECLOCK_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chromium/DevToolsConnection.h"
#include "chromium/FramePipeline.h"

namespace cefstandin {

class FrameClock;

// The frames of one page target. Thread-safe. Screenshots go to its FrameStream.
class BeginFrameSource : public std::enable_shared_from_this<BeginFrameSource> {
 public:
  BeginFrameSource(std::shared_ptr<FrameClock> clock,
                   std::shared_ptr<DevToolsConnection> connection,
                   std::shared_ptr<FrameStream> frames);

  // The session is ready: the page takes part in the clock's turns from now on.
  void start(const std::string& sessionId);
  // The viewport (CSS pixels) the frames asked for from now on show; travels with each frame as
  // its metadata (deviceWidth, deviceHeight) so a frame of an older size can be told apart.
  void setViewport(int width, int height);
  // Asks for a frame as soon as it is this page's turn (after input, a resize or a load).
  void frameNow();
  // Leaves the turns. Idempotent.
  void stop();

 private:
  friend class FrameClock;
  // Sends the begin-frame of turn `token`; false when the page has stopped or not started.
  bool beginFrame(uint64_t token);

  const std::shared_ptr<FrameClock> clock;
  const std::shared_ptr<DevToolsConnection> connection;
  const std::shared_ptr<FrameStream> frames;

  std::mutex lock;
  // Guarded by `lock`.
  std::string sessionId;  // empty until started
  bool stopped = false;
  int viewportWidth = 0, viewportHeight = 0;

  bool queued = false;  // guarded by the clock's lock: waiting for a turn
};

// Thread-safe. Owns the thread that ticks at the display rate.
class FrameClock : public std::enable_shared_from_this<FrameClock> {
 public:
  FrameClock();
  ~FrameClock();

  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // Ticks `source` until it is gone.
  void add(std::weak_ptr<BeginFrameSource> source);
  // Joins the thread. Idempotent.
  void stop();

  // An answer that takes longer than this frees the turn (its late arrival is ignored).
  static constexpr auto kAnswerTimeout = std::chrono::seconds(3);

 private:
  friend class BeginFrameSource;
  void want(const std::shared_ptr<BeginFrameSource>& source);
  void answered(uint64_t token);
  // Starts the next turn unless one is in flight.
  void dispatch(std::unique_lock<std::mutex>& guard);
  void run();

  std::mutex lock;
  std::condition_variable wake;
  // Guarded by `lock`.
  std::vector<std::weak_ptr<BeginFrameSource>> sources;
  std::deque<std::weak_ptr<BeginFrameSource>> turns;  // sources wanting a frame, in order
  bool inFlight = false;
  uint64_t token = 0;  // of the turn in flight
  std::chrono::steady_clock::time_point sentAt;
  bool stopping = false;
  std::thread ticker;  // last: starts once the fields above exist
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_FRAMECLOCK_H_
