/*
 * A background thread reads the engine's output descriptor, splits it at newlines and logs each
 * non-empty line at verbose level 1 with a "chromium: " prefix. stop() raises a flag that the
 * thread checks at least every 100 ms, joins it, then closes the descriptor.
 */
#include "chromium/EngineOutputLog.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "include/base/cef_logging.h"

namespace cefstandin {

EngineOutputLog::EngineOutputLog(int fd) : fd(fd), reader([this] { run(); }) {}

EngineOutputLog::~EngineOutputLog() {
  stop();
}

void EngineOutputLog::stop() {
  stopping = true;
  if (reader.joinable())
    reader.join();
  // Closed only after the join, so the reader never polls a descriptor that is closed or whose
  // number has been reused.
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

void EngineOutputLog::run() {
  std::string pending;
  char buffer[4096];
  while (!stopping) {
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, 100);
    if (ready < 0 && errno != EINTR)
      break;
    if (ready <= 0)
      continue;
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (end > start)
        VLOG(1) << "chromium: " << pending.substr(start, end - start);
    }
    pending.erase(0, start);
    // A line of more than 8192 bytes with no newline is logged in pieces rather than held without
    // bound.
    if (pending.size() > 8192) {
      VLOG(1) << "chromium: " << pending;
      pending.clear();
    }
  }
  if (!pending.empty())
    VLOG(1) << "chromium: " << pending;
}

}  // namespace cefstandin
