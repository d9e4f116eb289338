// Windows: the wide command line and wide file names, converted with the runtime's own UTF-8/UTF-16
// string functions.
#include "Platform.h"

#include <windows.h>
#include <shellapi.h>

#include "include/internal/cef_string.h"

namespace cefstandin {
namespace platform {
namespace {

std::wstring toWide(const std::string& utf8) {
  return CefString(utf8).ToWString();
}

std::string toUtf8(const wchar_t* wide) {
  return CefString(std::wstring(wide)).ToString();
}

}  // namespace

std::vector<std::string> processArguments(const CefMainArgs&) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!words)
    return out;
  for (int i = 0; i < count; ++i)
    out.push_back(toUtf8(words[i]));
  ::LocalFree(words);
  return out;
}

std::FILE* openForAppend(const std::string& utf8Path) {
  // Binary: lines end in "\n" as on every platform, not "\r\n".
  return ::_wfopen(toWide(utf8Path).c_str(), L"ab");
}

std::tm localTime(std::time_t time) {
  std::tm local{};
  ::localtime_s(&local, &time);
  return local;
}

}  // namespace platform
}  // namespace cefstandin
