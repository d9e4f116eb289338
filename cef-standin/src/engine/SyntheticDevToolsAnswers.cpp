// The synthetic DevTools agent's pure answers (SyntheticDevTools.h), also compiled into the unit
// tests.
#include <cstdlib>
#include <regex>

#include "engine/SyntheticDevTools.h"

namespace cefstandin {
namespace synthetic {

int syntheticFindCount(const std::string& haystack, const std::string& needle, bool matchCase) {
  if (needle.empty())
    return 0;
  auto fold = [matchCase](std::string text) {
    if (!matchCase) {
      for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
  };
  const std::string in = fold(haystack);
  const std::string what = fold(needle);
  int count = 0;
  // Each search resumes after the previous match, so matches never overlap: "aa" occurs twice in
  // "aaaaa". Folding lowers only ASCII A-Z and leaves other bytes as they are.
  for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + what.size()))
    ++count;
  return count;
}

std::string evaluateResult(const std::string& expression) {
  // The whole text must match: one operand, or two joined by one operator, each at most nine
  // digits with an optional minus, so even a product fits in long long. "6 * -7" gives -42 and
  // "1+2+3" gives undefined.
  static const std::regex kArithmetic("\\s*(-?\\d{1,9})\\s*(?:([-+*])\\s*(-?\\d{1,9})\\s*)?");
  std::smatch match;
  if (!std::regex_match(expression, match, kArithmetic))
    return "{\"result\":{\"type\":\"undefined\"}}";
  long long value = std::atoll(match[1].str().c_str());
  if (match[2].matched) {
    const long long right = std::atoll(match[3].str().c_str());
    const char op = match[2].str()[0];
    // "1--2" reads as 1 minus -2, giving 3.
    value = op == '+' ? value + right : op == '-' ? value - right : value * right;
  }
  const std::string number = std::to_string(value);
  return "{\"result\":{\"type\":\"number\",\"value\":" + number + ",\"description\":\"" + number +
         "\"}}";
}

std::string screenshotData(size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  auto byteAt = [](size_t i) { return static_cast<unsigned>(i % 251); };
  for (size_t i = 0; i < size; i += 3) {
    const unsigned b0 = byteAt(i);
    // Bytes past the end count as zero and their output characters become '=': a size of 1 gives
    // "AA==". Byte 251 wraps back to 0.
    const unsigned b1 = i + 1 < size ? byteAt(i + 1) : 0;
    const unsigned b2 = i + 2 < size ? byteAt(i + 2) : 0;
    out.push_back(kAlphabet[b0 >> 2]);
    out.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(i + 1 < size ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
    out.push_back(i + 2 < size ? kAlphabet[b2 & 63] : '=');
  }
  return out;
}

}  // namespace synthetic
}  // namespace cefstandin
