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

namespace {

// `utf8` cut to `maxBytes` at a character and marked with the length `wholeBytes`.
std::string cutAndMarked(const std::string& utf8, size_t maxBytes, size_t wholeBytes) {
  return cutAtCharacter(utf8, maxBytes) + "... (cut, " + std::to_string(wholeBytes) + " bytes)";
}

}  // namespace

std::string pageTextForLog(const std::string& utf8) {
  if (utf8.size() <= kLoggedPageTextBytes)
    return utf8;
  return cutAndMarked(utf8, kLoggedPageTextBytes, utf8.size());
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
  return CefString(cutAndMarked(utf8, kPageTextEventBytes, utf8.size()));
}

std::vector<CefString> pageTextsForEvent(const std::vector<CefString>& texts) {
  std::vector<std::string> utf8;
  size_t whole = 0;
  for (const CefString& text : texts) {
    utf8.push_back(text.ToString());
    whole += utf8.back().size();
  }
  std::vector<CefString> out;
  size_t left = kPageTextEventBytes;
  for (const std::string& entry : utf8) {
    if (entry.size() > left) {
      out.emplace_back(cutAndMarked(entry, left, whole));
      break;
    }
    out.emplace_back(entry);
    left -= entry.size();
  }
  return out;
}

}  // namespace tavrel
