/*
 * Moves screencast frames from arrival to pickup. Each FrameStream holds one waiting frame and one
 * decoded frame. arrived() replaces the waiting one and asks the shared FrameDecoder for a decode
 * while fewer than `parallel` are in flight. A worker's decodeNext() takes the waiting frame,
 * decodes it outside the lock and stores it unless something newer is stored, and take() hands it
 * to the UI. `ready` fires once per untaken frame.
 */
#include "chromium/FramePipeline.h"

#include <algorithm>
#include <utility>

namespace cefstandin {

DecodedFrame decodeFrame(const std::string& data, int width, int height) {
  DecodedFrame frame;
  std::vector<uint8_t> bytes;
  auto image = std::make_shared<BgraImage>();
  if (!decodeBase64(data, bytes)) {
    frame.error = "frame data is not base64";
    return frame;
  }
  if (!decodeImage(bytes.data(), bytes.size(), *image, frame.error))
    return frame;
  // Resamples only when a target size is set and the image differs from it.
  if (width > 0 && height > 0 && (image->width != width || image->height != height))
    *image = resizeImage(*image, width, height);
  frame.image = std::move(image);
  return frame;
}

FrameDecoder::FrameDecoder(int threads) {
  // Starts at least one worker, even for a count of 0 or less.
  for (int i = 0; i < std::max(1, threads); ++i)
    workers.emplace_back([this] { run(); });
}

FrameDecoder::~FrameDecoder() {
  stop();
}

void FrameDecoder::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    queue.clear();
  }
  wake.notify_all();
  for (std::thread& worker : workers) {
    // Skips the calling thread: stop can run on a worker, which cannot join itself.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
      worker.join();
  }
}

bool FrameDecoder::schedule(std::weak_ptr<FrameStream> stream) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopping)
      return false;
    queue.push_back(std::move(stream));
  }
  wake.notify_one();
  return true;
}

void FrameDecoder::run() {
  for (;;) {
    std::weak_ptr<FrameStream> next;
    {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait(guard, [this] { return stopping || !queue.empty(); });
      // Stopping wins over queued work, so entries left at stop are not decoded.
      if (stopping)
        return;
      next = std::move(queue.front());
      queue.pop_front();
    }
    // A stream destroyed while queued is skipped.
    if (auto stream = next.lock())
      stream->decodeNext(*this);
  }
}

FrameStream::FrameStream(std::shared_ptr<FrameDecoder> decoder,
                         std::function<void()> ready,
                         int parallel)
    : decoder(std::move(decoder)), ready(std::move(ready)), parallel(std::max(1, parallel)) {}

void FrameStream::arrived(std::string base64, nlohmann::json metadata) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (closed)
      return;
    ++figures.arrived;
    // Overwriting an undecoded frame counts that frame as dropped.
    if (hasWaiting)
      ++figures.dropped;
    waiting = std::move(base64);
    waitingMetadata = std::move(metadata);
    waitingSequence = nextSequence++;
    hasWaiting = true;
    if (inFlight >= parallel)
      return;  // a decoder picks it up when it is done with the frame before
    ++inFlight;
  }
  const std::shared_ptr<FrameDecoder> threads = decoder.lock();
  // If the decoder is gone or stopped, the reserved slot is released and the frame stays waiting
  // for a later decode.
  if (!threads || !threads->schedule(weak_from_this())) {
    std::lock_guard<std::mutex> guard(lock);
    --inFlight;
  }
}

void FrameStream::resampleTo(int newWidth, int newHeight) {
  std::lock_guard<std::mutex> guard(lock);
  width = newWidth;
  height = newHeight;
}

void FrameStream::decodeNext(FrameDecoder& by) {
  std::string data;
  nlohmann::json metadata;
  uint64_t sequence;
  int toWidth, toHeight;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || !hasWaiting) {
      --inFlight;
      return;
    }
    data = std::move(waiting);
    waiting.clear();
    metadata = std::move(waitingMetadata);
    sequence = waitingSequence;
    hasWaiting = false;
    toWidth = width;
    toHeight = height;
  }
  DecodedFrame frame = decodeFrame(data, toWidth, toHeight);
  frame.metadata = std::move(metadata);
  frame.sequence = sequence;
  bool notify = false;
  bool again = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (closed) {
      --inFlight;
      return;
    }
    ++figures.decoded;
    // With two threads, frame 5 may finish after frame 6; it is then counted as dropped and not
    // stored.
    if (sequence < newestDecoded) {
      ++figures.dropped;  // a newer frame decoded faster on another thread
    } else {
      if (hasDecoded)
        ++figures.dropped;
      newestDecoded = sequence;
      decoded = std::move(frame);
      hasDecoded = true;
      // `ready` fires only when no notice is outstanding. take() clears that flag, so one UI task
      // covers any number of newer frames.
      notify = !readyPending;
      readyPending = true;
    }
    // The in-flight slot passes to the next decode instead of being released and claimed again.
    again = hasWaiting;  // a newer frame came in meanwhile: this thread takes it
    if (!again)
      --inFlight;
  }
  if (notify)
    ready();
  if (again && !by.schedule(weak_from_this())) {
    std::lock_guard<std::mutex> guard(lock);
    --inFlight;
  }
}

bool FrameStream::take(DecodedFrame& frame) {
  std::lock_guard<std::mutex> guard(lock);
  // Cleared even when nothing is taken, so the next stored frame notifies again.
  readyPending = false;
  if (!hasDecoded)
    return false;
  frame = std::move(decoded);
  decoded = DecodedFrame();
  hasDecoded = false;
  return true;
}

void FrameStream::close() {
  std::lock_guard<std::mutex> guard(lock);
  closed = true;
  hasWaiting = false;
  waiting.clear();
  hasDecoded = false;
  decoded = DecodedFrame();
}

FrameStream::Counts FrameStream::counts() {
  std::lock_guard<std::mutex> guard(lock);
  return figures;
}

}  // namespace cefstandin
