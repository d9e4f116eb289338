// Screencast frames on their way from the DevTools pipe to OnPaint. Each page has a FrameStream:
// the reader thread drops a frame in as it arrives (it has been acknowledged already, so Chromium
// renders at its own pace), a decoder thread turns the newest waiting frame into pixels, and the
// UI thread takes the newest decoded one. A frame that a newer one overtakes at either stage is
// dropped, never painted after it.
#ifndef TAVREL_STANDIN_CHROMIUM_FRAMEPIPELINE_H_
#define TAVREL_STANDIN_CHROMIUM_FRAMEPIPELINE_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium/FrameDecoding.h"

namespace cefstandin {

// A decoded frame, or the reason it could not be decoded.
struct DecodedFrame {
  std::shared_ptr<BgraImage> image;  // null when decoding failed
  std::string error;
  nlohmann::json metadata;  // the screencast's frame metadata
  uint64_t sequence = 0;    // arrival order within its stream
};

class FrameStream;

// The decoder threads every stream of an engine shares. Thread-safe.
class FrameDecoder {
 public:
  explicit FrameDecoder(int threads = 1);
  ~FrameDecoder();

  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Finishes the frames being decoded, drops the rest and joins the threads. Idempotent.
  void stop();

 private:
  friend class FrameStream;
  // Queues `stream` for one decode; false once stopped.
  bool schedule(std::weak_ptr<FrameStream> stream);
  void run();

  std::mutex lock;
  std::condition_variable wake;
  // Guarded by `lock`.
  std::deque<std::weak_ptr<FrameStream>> queue;
  bool stopping = false;
  std::vector<std::thread> workers;  // last: start once the fields above exist
};

// The frames of one page. Thread-safe. Up to `parallel` frames of a stream decode at once (each
// the newest waiting when its thread takes it); a decoded frame older than one already decoded is
// dropped, so frames come out in arrival order.
class FrameStream : public std::enable_shared_from_this<FrameStream> {
 public:
  // `ready` runs on a decoder thread when a decoded frame is waiting and none was waiting before:
  // it should post a UI task that calls take(). Never called after close(). Frames that arrive
  // once `decoder` is gone are dropped.
  FrameStream(std::shared_ptr<FrameDecoder> decoder, std::function<void()> ready, int parallel = 1);

  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // Reader thread: a frame arrived (`base64` PNG or JPEG). It replaces one still waiting.
  void arrived(std::string base64, nlohmann::json metadata);
  // The size frames are resampled to once decoded (0 x 0: as they come). Any thread.
  void resampleTo(int width, int height);
  // UI thread: the newest decoded frame; false when there is none.
  bool take(DecodedFrame& frame);
  // Drops what waits; `ready` is not called again. Idempotent.
  void close();

  struct Counts {
    uint64_t arrived = 0;
    uint64_t decoded = 0;
    uint64_t dropped = 0;  // overtaken before decoding or before being taken
  };
  Counts counts();

 private:
  friend class FrameDecoder;
  // Decoder thread of `by`: decodes the newest waiting frame.
  void decodeNext(FrameDecoder& by);

  // Not owned: the engine owns the decoder. A decoder thread can hold the last reference to a
  // stream, and a stream owning its decoder would then destroy the decoder on that decoder's own
  // thread, which cannot join itself.
  const std::weak_ptr<FrameDecoder> decoder;
  const std::function<void()> ready;
  const int parallel;

  std::mutex lock;
  // Guarded by `lock`.
  bool closed = false;
  int inFlight = 0;  // decodes queued on the decoder or running
  bool hasWaiting = false;
  std::string waiting;  // base64 of the newest undecoded frame
  nlohmann::json waitingMetadata;
  uint64_t waitingSequence = 0;
  uint64_t nextSequence = 1;
  bool hasDecoded = false;
  DecodedFrame decoded;        // newest decoded frame not yet taken
  uint64_t newestDecoded = 0;  // sequence of the newest frame decoded so far
  bool readyPending = false;
  int width = 0, height = 0;
  Counts figures;
};

// Decodes base64 `data` (PNG or JPEG) and resamples it to width x height unless that is 0 x 0 or
// already its size. Pure; any thread.
DecodedFrame decodeFrame(const std::string& data, int width, int height);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_FRAMEPIPELINE_H_
