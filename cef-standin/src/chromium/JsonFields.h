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

inline bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_JSONFIELDS_H_
