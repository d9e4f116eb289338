// The runtime's log: where lines go and which severities are written.
#ifndef TAVREL_STANDIN_LOGGING_H_
#define TAVREL_STANDIN_LOGGING_H_

#include <string>

#include "include/internal/cef_types.h"

namespace cefstandin {

// Directs the log to `logFile` (appending; empty: standard error) at `severity`. Lines keep going
// there after shutdown, so the last lines of a shutdown and late destructors still land in the file.
// Returns false, leaving the log unchanged, when the file cannot be opened.
bool configureLog(const std::string& logFile, cef_log_severity_t severity, std::string& error);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_LOGGING_H_
