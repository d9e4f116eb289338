// LOG and VLOG: stream a message that the runtime writes to its log with severity and source position.
//
//   LOG(INFO) << "CEF initialized";
//   VLOG(1) << "sendMouseMoveEvent";
//
// Severities as handed to the runtime: verbose levels are negative (VLOG(1) is -1), INFO 0, WARNING 1,
// ERROR 2, FATAL 3. A FATAL message ends the process after it has been written.
#ifndef CEF_INCLUDE_BASE_CEF_LOGGING_H_
#define CEF_INCLUDE_BASE_CEF_LOGGING_H_

#include <cstddef>
#include <sstream>
#include <string>

#include "include/internal/cef_export.h"

extern "C" {
// Writes one message; `file` is the source file, `severity` as above.
CEF_EXPORT void cef_log(const char* file, int line, int severity, const char* message);
// Lowest severity that is written (a verbose level counts as its negative).
CEF_EXPORT int cef_get_min_log_level(void);
// Verbose level enabled for the source file `file_start` (of length `N`).
CEF_EXPORT int cef_get_vlog_level(const char* file_start, size_t N);
}

namespace cef {
namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;
const LogSeverity LOG_NUM_SEVERITIES = 4;
// <windows.h> defines ERROR as 0, and LOG(ERROR) passes the severity through a nested macro, so it
// arrives here as LOG_0.
const LogSeverity LOG_0 = LOG_ERROR;

inline int GetMinLogLevel() {
  return cef_get_min_log_level();
}

inline int GetVlogLevel(const char* file, size_t n) {
  return cef_get_vlog_level(file, n);
}

// Collects one message and hands it to the runtime when destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity)
      : file_(file), line_(line), severity_(severity) {}
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage() { cef_log(file_, line_, severity_, stream_.str().c_str()); }

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

// Swallows the stream expression when a message is not written.
class LogMessageVoidify {
 public:
  LogMessageVoidify() {}
  void operator&(std::ostream&) {}
};

}  // namespace logging
}  // namespace cef

#define CEF_LOG_IS_ON(severity) \
  (::cef::logging::LOG_##severity >= ::cef::logging::GetMinLogLevel())
#define CEF_VLOG_IS_ON(verboselevel) \
  ((verboselevel) <= ::cef::logging::GetVlogLevel(__FILE__, sizeof(__FILE__) - 1))

#define CEF_LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::cef::logging::LogMessageVoidify() & (stream)

#define LOG(severity)                                                                     \
  CEF_LAZY_STREAM(                                                                        \
      ::cef::logging::LogMessage(__FILE__, __LINE__, ::cef::logging::LOG_##severity).stream(), \
      CEF_LOG_IS_ON(severity))

#define VLOG(verboselevel)                                                            \
  CEF_LAZY_STREAM(::cef::logging::LogMessage(__FILE__, __LINE__, -(verboselevel)).stream(), \
                  CEF_VLOG_IS_ON(verboselevel))

#define LOG_IF(severity, condition) \
  CEF_LAZY_STREAM(                  \
      ::cef::logging::LogMessage(__FILE__, __LINE__, ::cef::logging::LOG_##severity).stream(), \
      CEF_LOG_IS_ON(severity) && (condition))

#if defined(NDEBUG)
#define DCHECK(condition) CEF_LAZY_STREAM(::cef::logging::LogMessage(__FILE__, __LINE__, 0).stream(), false)
#else
#define DCHECK(condition) LOG_IF(FATAL, !(condition)) << "Check failed: " #condition ". "
#endif

#endif  // CEF_INCLUDE_BASE_CEF_LOGGING_H_
