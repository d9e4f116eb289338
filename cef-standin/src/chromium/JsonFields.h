// Reading fields of DevTools messages that may lack them or carry another type.
#ifndef TAVREL_STANDIN_CHROMIUM_JSONFIELDS_H_
#define TAVREL_STANDIN_CHROMIUM_JSONFIELDS_H_

#include <cmath>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace cefstandin {

// The string at `key`, or "" when it is missing or not a string.
inline std::string stringField(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The number at `key` rounded to an int, or `otherwise` when it is missing or not a number.
inline int intField(const nlohmann::json& object, const char* key, int otherwise) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? static_cast<int>(std::lround(it->get<double>()))
                                               : otherwise;
}

// Replaces in `text` (JSON) every \u escape of a lone UTF-16 surrogate (a high one not followed
// by an escaped low one, or a low one without its high one) by \ufffd, which JSON parsers accept;
// false (and `text` untouched) when there is none. Chromium writes such escapes for strings a page
// made (a title holding half a surrogate pair), and a strict parser refuses the whole message.
inline bool replaceLoneSurrogateEscapes(std::string& text) {
  // The code unit of the escape at `at` ("\uXXXX"), or -1 when there is none there.
  auto unitAt = [&text](size_t at) -> long {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
      return -1;
    long unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
      const char c = text[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0)
        return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  };
  auto isHigh = [](long unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  auto isLow = [](long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  bool replaced = false;
  // A backslash only occurs inside strings and always starts an escape, so the escapes can be
  // walked without tracking the strings themselves.
  for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at)) {
    const long unit = unitAt(at);
    if (isHigh(unit) && isLow(unitAt(at + 6))) {
      at += 12;
    } else if (isHigh(unit) || isLow(unit)) {
      text.replace(at + 2, 4, "fffd");
      replaced = true;
      at += 6;
    } else {
      at += 2;  // any other escape, "\\" included
    }
  }
  return replaced;
}

// A report a page's script made with JSON.stringify (a binding's payload), parsed; a string holding
// half a surrogate pair (which JSON.stringify writes as a lone \u escape) reads with U+FFFD in its
// place instead of making the whole report unreadable. A discarded value when it is no JSON at all.
inline nlohmann::json parsePageReport(const std::string& payload) {
  nlohmann::json message = nlohmann::json::parse(payload, nullptr, false);
  if (message.is_discarded()) {
    std::string repaired = payload;
    if (replaceLoneSurrogateEscapes(repaired))
      message = nlohmann::json::parse(repaired, nullptr, false);
  }
  return message;
}

inline bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_JSONFIELDS_H_
