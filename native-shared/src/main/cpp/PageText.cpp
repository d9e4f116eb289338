#include "PageText.h"

namespace tavrel {

std::string cutAtCharacter(const std::string& utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes)
    return utf8;
  // Back off over continuation bytes (10xxxxxx): the cut then falls before the lead byte of the
  // character that would not fit whole.
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
    --end;
  return utf8.substr(0, end);
}

std::string pageTextForLog(const std::string& utf8) {
  if (utf8.size() <= kLoggedPageTextBytes)
    return utf8;
  return cutAtCharacter(utf8, kLoggedPageTextBytes) + "... (cut, " + std::to_string(utf8.size()) +
         " bytes)";
}

std::string pageTextForLog(const CefString& text) {
  return pageTextForLog(text.ToString());
}

CefString pageTextForEvent(const CefString& text) {
  // A UTF-16 unit takes at most 3 bytes of UTF-8 (a surrogate pair 4 for its two units).
  if (text.length() <= kPageTextEventBytes / 3)
    return text;
  const std::string utf8 = text.ToString();
  if (utf8.size() <= kPageTextEventBytes)
    return text;
  return CefString(cutAtCharacter(utf8, kPageTextEventBytes));
}

}  // namespace tavrel
