/*
 * Paces screenshot frames across pages. One clock thread ticks at a fixed interval and gives each
 * live BeginFrameSource a turn, with at most one HeadlessExperimental.beginFrame request
 * outstanding at a time. A source is queued on each tick, or sooner through start() and
 * frameNow(). dispatch() pops the next live source, numbers the turn with a fresh token and sends
 * its request. The reply hands the PNG to the FrameStream and calls answered(token), which frees
 * the slot for the next turn. The clock holds sources only weakly, so a source that is dropped
 * simply falls out of the queue.
 */
#include "chromium/FrameClock.h"

#include <algorithm>

namespace cefstandin {

namespace {

using nlohmann::json;

// 16667 µs between ticks, about 60 per second.
constexpr auto kTick = std::chrono::microseconds(16667);

}  // namespace

BeginFrameSource::BeginFrameSource(std::shared_ptr<FrameClock> clock,
                                   std::shared_ptr<DevToolsConnection> connection,
                                   std::shared_ptr<FrameStream> frames)
    : clock(std::move(clock)), connection(std::move(connection)), frames(std::move(frames)) {}

void BeginFrameSource::start(const std::string& session) {
  {
    std::lock_guard<std::mutex> guard(lock);
    // A second start() is ignored; the first session stays bound.
    if (stopped || !sessionId.empty())
      return;
    sessionId = session;
  }
  clock->want(shared_from_this());
}

void BeginFrameSource::setViewport(int width, int height) {
  std::lock_guard<std::mutex> guard(lock);
  viewportWidth = width;
  viewportHeight = height;
}

void BeginFrameSource::frameNow() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopped || sessionId.empty())
      return;
  }
  clock->want(shared_from_this());
}

void BeginFrameSource::stop() {
  std::lock_guard<std::mutex> guard(lock);
  stopped = true;
}

bool BeginFrameSource::beginFrame(uint64_t token) {
  std::string session;
  json metadata;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopped || sessionId.empty())
      return false;
    session = sessionId;
    metadata = {{"deviceWidth", viewportWidth}, {"deviceHeight", viewportHeight}};
  }
  // PNG keeps every pixel; optimizeForSpeed makes Chromium encode it several times faster.
  static const json kParams = {{"screenshot", {{"format", "png"}, {"optimizeForSpeed", true}}}};
  // Only weak pointers are captured, so a reply that arrives after the stream or clock is gone
  // does nothing. answered() runs even on an error or a missing screenshot, so the turn is always
  // released.
  std::weak_ptr<FrameStream> stream = frames;
  std::weak_ptr<FrameClock> turns = clock;
  connection->send("HeadlessExperimental.beginFrame", kParams, session,
                   [stream, turns, token, metadata](const json& result, const std::string& error) {
                     auto data = result.find("screenshotData");
                     auto frames = stream.lock();
                     if (frames && error.empty() && data != result.end() && data->is_string())
                       frames->arrived(data->get<std::string>(), metadata);
                     if (auto clock = turns.lock())
                       clock->answered(token);
                   });
  return true;
}

FrameClock::FrameClock() : ticker([this] { run(); }) {}

FrameClock::~FrameClock() {
  stop();
}

void FrameClock::add(std::weak_ptr<BeginFrameSource> source) {
  std::lock_guard<std::mutex> guard(lock);
  sources.push_back(std::move(source));
}

void FrameClock::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    turns.clear();
  }
  wake.notify_all();
  // A thread cannot join itself, which would happen if the clock's last reference dropped on the
  // ticker thread.
  if (ticker.joinable() && ticker.get_id() != std::this_thread::get_id())
    ticker.join();
}

void FrameClock::want(const std::shared_ptr<BeginFrameSource>& source) {
  std::unique_lock<std::mutex> guard(lock);
  // `queued` belongs to the source but is touched only under the clock's lock, which keeps each
  // source in the queue at most once.
  if (stopping || source->queued)
    return;
  source->queued = true;
  turns.push_back(source);
  dispatch(guard);
}

void FrameClock::answered(uint64_t answer) {
  std::unique_lock<std::mutex> guard(lock);
  // For example, turn 7 times out and turn 8 is sent. The late reply for 7 no longer matches token
  // 8 and is dropped.
  if (!inFlight || answer != token)
    return;  // the answer of a turn that timed out
  inFlight = false;
  dispatch(guard);
}

void FrameClock::dispatch(std::unique_lock<std::mutex>& guard) {
  while (!inFlight && !stopping && !turns.empty()) {
    std::shared_ptr<BeginFrameSource> next = turns.front().lock();
    turns.pop_front();
    if (!next)
      continue;
    next->queued = false;
    inFlight = true;
    const uint64_t turn = ++token;
    sentAt = std::chrono::steady_clock::now();
    // Unlocked while sending: a send that fails answers at once, on this thread.
    guard.unlock();
    bool sent = next->beginFrame(turn);
    guard.lock();
    // If beginFrame refused (stopped, or no session) and nothing has released the turn yet, free
    // it here so the next queued source can go.
    if (!sent && inFlight && token == turn)
      inFlight = false;
  }
}

void FrameClock::run() {
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping) {
    next += kTick;
    auto now = std::chrono::steady_clock::now();
    if (next < now)
      next = now;  // late (a busy machine): no burst of ticks to catch up
    wake.wait_until(guard, next, [this] { return stopping; });
    if (stopping)
      break;
    // A turn with no reply after kAnswerTimeout is abandoned; its late answer then fails the token
    // check in answered().
    if (inFlight && std::chrono::steady_clock::now() - sentAt > kAnswerTimeout)
      inFlight = false;
    sources.erase(
        std::remove_if(sources.begin(), sources.end(),
                       [](const std::weak_ptr<BeginFrameSource>& s) { return s.expired(); }),
        sources.end());
    for (const auto& weak : sources) {
      auto source = weak.lock();
      if (source && !source->queued) {
        source->queued = true;
        turns.push_back(source);
      }
    }
    dispatch(guard);
  }
}

}  // namespace cefstandin
