// What the engine process and Chromium print, copied into the runtime's log.
#ifndef TAVREL_STANDIN_CHROMIUM_ENGINEOUTPUTLOG_H_
#define TAVREL_STANDIN_CHROMIUM_ENGINEOUTPUTLOG_H_

#include <atomic>
#include <thread>

namespace cefstandin {

// Copies what the engine process and Chromium write to stdout and stderr into the runtime's log,
// verbose, line by line, so that a host's own standard streams stay clean. Thread-safe; owns `fd`.
class EngineOutputLog {
 public:
  explicit EngineOutputLog(int fd);
  ~EngineOutputLog();

  EngineOutputLog(const EngineOutputLog&) = delete;
  EngineOutputLog& operator=(const EngineOutputLog&) = delete;

  // Stops reading (within ~100 ms even if some process still holds the pipe) and joins.
  void stop();

 private:
  void run();

  int fd;
  std::atomic<bool> stopping{false};
  std::thread reader;  // last: starts once the fields above exist
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_ENGINEOUTPUTLOG_H_
