// Screencast frames on their way from the DevTools pipe to OnPaint: decoded off the UI thread.
#ifndef TAVREL_STANDIN_CHROMIUM_FRAMEPIPELINE_H_
#define TAVREL_STANDIN_CHROMIUM_FRAMEPIPELINE_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "chromium/FrameDecoding.h"

namespace cefstandin {

// Decodes screencast frames on its own thread. Thread-safe. Frames are paced by acknowledgements,
// so the queue holds at most one frame per page.
class FrameDecoder {
 public:
  using Done = std::function<void(std::shared_ptr<BgraImage> image, const std::string& error)>;

  FrameDecoder();
  ~FrameDecoder();

  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Decodes `base64` and hands the result to `done` on the decoder thread.
  void post(std::string base64, Done done);

  // Finishes the frame being decoded, drops the rest and joins the thread. Idempotent.
  void stop();

 private:
  void run();

  std::mutex lock;
  std::condition_variable wake;
  // Guarded by `lock`.
  std::deque<std::pair<std::string, Done>> jobs;
  bool stopping = false;
  std::thread worker;  // last: starts once the fields above exist
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_FRAMEPIPELINE_H_
