/*
 * Turns the text of a file URL into a local path. percentDecode undoes %XX escapes, and
 * fileUrlPath cuts off the query, fragment and host before decoding.
 */
#include "engine/FileUrl.h"

namespace cefstandin {
namespace synthetic {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a % followed by two hex digits is decoded: "a%20b" becomes "a b", while "%zz" and a
    // trailing "%4" are copied as they are.
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string fileUrlPath(const std::string& rest, bool driveLetters) {
  const std::string beforeQuery = rest.substr(0, rest.find_first_of("?#"));
  std::string path = beforeQuery;
  // A leading "//" starts a host, which is dropped: "//host/dir/a" gives "/dir/a", and "//host"
  // gives "/".
  if (beforeQuery.compare(0, 2, "//") == 0) {
    const size_t slash = beforeQuery.find('/', 2);
    path = slash == std::string::npos ? "/" : beforeQuery.substr(slash);
  }
  path = percentDecode(path);
  if (path.empty())
    path = "/";
  // With driveLetters, "///C:/x%20y" becomes "/C:/x y" and then "C:/x y"; "/C:" alone becomes
  // "C:".
  if (driveLetters && path.size() >= 3 && path[0] == '/' && isAsciiLetter(path[1]) &&
      path[2] == ':' && (path.size() == 3 || path[3] == '/'))
    path.erase(0, 1);
  return path;
}

}  // namespace synthetic
}  // namespace cefstandin
