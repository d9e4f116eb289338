// One line per message, in Chromium's form: [MMDD/HHMMSS.uuuuuu:SEVERITY:file.cc(line)] message
#include "Logging.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "Platform.h"
#include "include/base/cef_logging.h"
#include "standin/testing.h"

namespace cefstandin {
namespace {

// Min level in the form LOG passes severities: -1 writes VLOG(1), 0 INFO ... 4 nothing.
std::atomic<int> minLevel{0};

// Guards `logFileHandle` and `capture`; held while one line is written.
std::mutex logMutex;
// Null means lines go to standard error.
std::FILE* logFileHandle = nullptr;
testing::LogCapture capture;

// Maps a CEF severity to cef_log's numeric scale. Anything unlisted maps to 4, which suppresses
// every level below fatal. For example, ERROR gives 2, so a WARNING (1) is then dropped.
int levelFor(cef_log_severity_t severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE:
      return -1;
    case LOGSEVERITY_DEFAULT:
    case LOGSEVERITY_INFO:
      return 0;
    case LOGSEVERITY_WARNING:
      return 1;
    case LOGSEVERITY_ERROR:
      return 2;
    case LOGSEVERITY_FATAL:
      return 3;
    default:
      return 4;
  }
}

// Negative severities are verbose levels, for example -2 becomes "VERBOSE2".
std::string severityName(int severity) {
  switch (severity) {
    case 0:
      return "INFO";
    case 1:
      return "WARNING";
    case 2:
      return "ERROR";
    case 3:
      return "FATAL";
    default:
      return severity < 0 ? "VERBOSE" + std::to_string(-severity) : "UNKNOWN";
  }
}

// Both separators are stripped, so "a\\b/c.cc" gives "c.cc" on any platform.
const char* baseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\')
      base = p + 1;
  }
  return base;
}

// Microseconds come from the epoch count modulo one million, while to_time_t supplies whole
// seconds. The result looks like MMDD/HHMMSS.uuuuuu.
std::string timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const long micros =
      static_cast<long>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000);
  const std::tm local = platform::localTime(seconds);
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%02d%02d/%02d%02d%02d.%06ld", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, micros);
  return buf;
}

}  // namespace

// The file is opened before the lock is taken. On failure the previous destination and level stay.
// The old handle is closed under the lock, so no line is ever written to a closed file.
bool configureLog(const std::string& logFile, cef_log_severity_t severity, std::string& error) {
  std::FILE* handle = nullptr;
  if (!logFile.empty()) {
    handle = platform::openForAppend(logFile);
    if (!handle) {
      error = "cannot open log file " + logFile + ": " +
              std::system_category().message(errno);
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(logMutex);
  if (logFileHandle)
    std::fclose(logFileHandle);
  logFileHandle = handle;
  minLevel.store(levelFor(severity));
  return true;
}

namespace testing {

void setLogCapture(LogCapture hook) {
  std::lock_guard<std::mutex> lock(logMutex);
  capture = std::move(hook);
}

std::string severityName(int severity) {
  return cefstandin::severityName(severity);
}

// Changes only the level, not where lines go.
void setMinLogSeverity(cef_log_severity_t severity) {
  minLevel.store(levelFor(severity));
}

}  // namespace testing
}  // namespace cefstandin

extern "C" {

int cef_get_min_log_level(void) {
  return cefstandin::minLevel.load();
}

// Only a negative minimum enables verbose logging, for example -1 gives vlog level 1.
int cef_get_vlog_level(const char*, size_t) {
  const int level = cefstandin::minLevel.load();
  return level < 0 ? -level : 0;
}

void cef_log(const char* file, int line, int severity, const char* message) {
  using namespace cefstandin;
  const int level = minLevel.load();
  // Fatal (3) and above are always written whatever the minimum level, then the process aborts.
  if (severity < level && severity < 3)
    return;
  const char* base = baseName(file ? file : "");
  std::string formatted = "[" + timestamp() + ":" + severityName(severity) + ":" + base + "(" +
                          std::to_string(line) + ")] " + (message ? message : "");
  {
    std::lock_guard<std::mutex> lock(logMutex);
    std::FILE* out = logFileHandle ? logFileHandle : stderr;
    std::fputs(formatted.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
    // The hook runs while logMutex is held, so it must not log or call setLogCapture; std::mutex
    // is not recursive.
    if (capture)
      capture(testing::LogRecord{severity, base, line, message ? message : "", formatted});
  }
  // Aborts only after the line is flushed and the lock is released.
  if (severity >= 3)
    std::abort();
}

}  // extern "C"
