// What the runtime needs of the operating system that differs between Windows and POSIX; one
// implementation per platform (Platform_win.cpp, Platform_posix.cpp), picked by the build. Narrow
// text here is UTF-8 on every platform; the Windows side converts to UTF-16 at the system's API.
#ifndef TAVREL_STANDIN_PLATFORM_H_
#define TAVREL_STANDIN_PLATFORM_H_

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "include/internal/cef_types_wrappers.h"

namespace cefstandin {
namespace platform {

// The process's command line as UTF-8, program name first. POSIX: the arguments in `args`. Windows:
// the process's wide command line (as CEF reads it there), whatever `args` holds.
std::vector<std::string> processArguments(const CefMainArgs& args);

// Opens `utf8Path` for appending; null with errno set when it cannot.
std::FILE* openForAppend(const std::string& utf8Path);

// `time` as local calendar time. Thread-safe.
std::tm localTime(std::time_t time);

}  // namespace platform
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_PLATFORM_H_
