// Text a page chooses (a dialog's message, a URL, an event's parameters) in the runtime's log
// lines: at most a few hundred bytes of it, cut at a UTF-8 character boundary and marked as cut, so
// a page repeating a megabyte alert cannot flood the log.
#ifndef TAVREL_STANDIN_LOGTEXT_H_
#define TAVREL_STANDIN_LOGTEXT_H_

#include <cstddef>
#include <string>

namespace cefstandin {

constexpr size_t kLoggedTextBytes = 300;

// `utf8` whole when it has at most `maxBytes` bytes, else its first characters up to that many
// bytes followed by "... (cut, <n> bytes)" with its full length. Pure.
inline std::string logText(const std::string& utf8, size_t maxBytes = kLoggedTextBytes) {
  if (utf8.size() <= maxBytes)
    return utf8;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
    --end;
  return utf8.substr(0, end) + "... (cut, " + std::to_string(utf8.size()) + " bytes)";
}

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_LOGTEXT_H_
