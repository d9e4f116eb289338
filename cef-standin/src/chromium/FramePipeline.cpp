#include "chromium/FramePipeline.h"

#include <cstdint>
#include <vector>

namespace cefstandin {

FrameDecoder::FrameDecoder() : worker([this] { run(); }) {}

FrameDecoder::~FrameDecoder() {
  stop();
}

void FrameDecoder::post(std::string base64, Done done) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopping)
      return;
    jobs.emplace_back(std::move(base64), std::move(done));
  }
  wake.notify_one();
}

void FrameDecoder::stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    jobs.clear();
  }
  wake.notify_one();
  if (worker.joinable())
    worker.join();
}

void FrameDecoder::run() {
  for (;;) {
    std::pair<std::string, Done> job;
    {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait(guard, [this] { return stopping || !jobs.empty(); });
      if (stopping)
        return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    auto image = std::make_shared<BgraImage>();
    std::string error;
    std::vector<uint8_t> bytes;
    if (!decodeBase64(job.first, bytes))
      error = "frame data is not base64";
    else
      decodeImage(bytes.data(), bytes.size(), *image, error);
    job.second(error.empty() ? image : nullptr, error);
  }
}

}  // namespace cefstandin
