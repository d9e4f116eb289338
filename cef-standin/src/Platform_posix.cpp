/*
 * POSIX side of the platform layer: arguments come straight from argv, files open through fopen,
 * and local time uses reentrant localtime_r.
 */
#include "Platform.h"

namespace cefstandin {
namespace platform {

std::vector<std::string> processArguments(const CefMainArgs& args) {
  std::vector<std::string> out;
  for (int i = 0; i < args.argc && args.argv; ++i)
    out.emplace_back(args.argv[i] ? args.argv[i] : "");
  return out;
}

std::FILE* openForAppend(const std::string& utf8Path) {
  return std::fopen(utf8Path.c_str(), "a");
}

std::tm localTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

}  // namespace platform
}  // namespace cefstandin
