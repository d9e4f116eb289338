// Test hooks of the stand-in runtime. Not part of the CEF API: only tests include this header.
#ifndef TAVREL_STANDIN_TESTING_H_
#define TAVREL_STANDIN_TESTING_H_

#include <functional>
#include <string>

#include "include/internal/cef_export.h"
#include "include/internal/cef_types.h"

namespace cefstandin {
namespace testing {

struct LogRecord {
  int severity;          // -1 verbose level 1, 0 INFO, 1 WARNING, 2 ERROR, 3 FATAL
  std::string file;      // base name of the source file
  int line;
  std::string message;
  std::string formatted; // the whole line as written, without the newline
};

using LogCapture = std::function<void(const LogRecord&)>;

// Every message that passes the severity filter is also handed to `capture` (on the logging thread).
// An empty function removes the hook.
CEF_EXPORT void setLogCapture(LogCapture capture);

// The severity's name as the log line shows it: VERBOSE1, INFO, WARNING, ERROR, FATAL.
CEF_EXPORT std::string severityName(int severity);

// Lowest severity written while no runtime settings apply (before CefInitialize, after CefShutdown).
CEF_EXPORT void setMinLogSeverity(cef_log_severity_t severity);

}  // namespace testing
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_TESTING_H_
