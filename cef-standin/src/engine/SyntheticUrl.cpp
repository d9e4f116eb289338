// URL classification of the synthetic engine: which URLs load and which fail, and with what error.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/FileUrl.h"
#include "engine/SyntheticEngine.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Stores the error's name in errorText and returns its code, so every failing path reports both in
// one statement.
cef_errorcode_t fail(cef_errorcode_t code, const char* name, std::string& errorText) {
  errorText = name;
  return code;
}

std::string trimAsciiWhitespace(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
    --end;
  return text.substr(begin, end - begin);
}

// Schemes whose URLs need a host ("http:" alone names nothing).
bool needsHost(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// `rest` is what follows "scheme:". Slashes after the colon are optional for these schemes.
bool hasValidHost(const std::string& rest) {
  size_t begin = rest.find_first_not_of("/\\");
  if (begin == std::string::npos)
    return false;
  const size_t end = rest.find_first_of("/\\?#", begin);
  std::string authority = rest.substr(begin, end == std::string::npos ? end : end - begin);
  // The last '@' ends any user info, so "a@b@host" leaves "host".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority = authority.substr(at + 1);
  std::string host = authority;
  const size_t colon = authority.rfind(':');
  // With a ']' in the authority the colon is not taken as a port separator, so "[::1]:8080" is
  // checked whole as the host.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    // An empty port passes because all_of is true on an empty range: "host:" keeps host "host",
    // while "host:8a" fails.
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    host = authority.substr(0, colon);
  }
  if (host.empty())
    return false;
  return std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '^' || c == '|';
  });
}

// `rest` is what follows "file:": an optional "//host" and the path.
cef_errorcode_t classifyFile(const std::string& rest, std::string& errorText) {
  // Drive letters are recognised only where the preferred path separator is a backslash.
  constexpr bool kDriveLetters = std::filesystem::path::preferred_separator == '\\';
  const std::string path = fileUrlPath(rest, kDriveLetters);
  // A path holding a NUL byte is reported as not found before it reaches the filesystem.
  if (path.find('\0') != std::string::npos)
    return fail(ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND", errorText);

  std::error_code ec;
  const std::filesystem::path file = std::filesystem::u8path(path);
  // The error_code overload does not throw; a failed status query counts the same as a missing
  // file.
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status))
    return fail(ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND", errorText);
  if (std::filesystem::is_directory(status))
    return ERR_NONE;  // a directory shows its listing
  // Opening the file for reading tests that it is readable: a file that exists but cannot be
  // opened is access denied.
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return fail(ERR_ACCESS_DENIED, "net::ERR_ACCESS_DENIED", errorText);
  return ERR_NONE;
}

}  // namespace

// Returns ERR_NONE or the error code; errorText is cleared first, so a success leaves it empty.
cef_errorcode_t classifyUrl(const std::string& rawUrl, std::string& errorText) {
  errorText.clear();
  const std::string url = trimAsciiWhitespace(rawUrl);
  const size_t colon = url.find(':');
  if (url.empty() || colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])))
    return fail(ERR_INVALID_URL, "net::ERR_INVALID_URL", errorText);
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // Scheme characters are letters, digits, '+', '-' and '.', lowered so "HTTP" compares as
    // "http".
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
      return fail(ERR_INVALID_URL, "net::ERR_INVALID_URL", errorText);
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  const std::string rest = url.substr(colon + 1);
  if (scheme == "file")
    return classifyFile(rest, errorText);
  if (needsHost(scheme) && !hasValidHost(rest))
    return fail(ERR_INVALID_URL, "net::ERR_INVALID_URL", errorText);
  // Other schemes, such as "about" or "data", load with no further check.
  return ERR_NONE;
}

namespace {

// The raw value of the first `name` parameter of the URL's query (before any "#"); false when it
// has none.
bool queryParameter(const std::string& url, const std::string& name, std::string& value) {
  const size_t query = url.find('?');
  if (query == std::string::npos)
    return false;
  const size_t fragment = url.find('#', query);
  const std::string params =
      url.substr(query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
  const std::string key = name + "=";
  size_t start = 0;
  // The "<=" also checks the empty piece after a trailing '&'; the first piece starting with
  // "name=" wins, so "title=x&title=y" gives "x", and a bare "title" without '=' does not match.
  while (start <= params.size()) {
    size_t end = params.find('&', start);
    if (end == std::string::npos)
      end = params.size();
    const std::string param = params.substr(start, end - start);
    if (param.compare(0, key.size(), key) == 0) {
      value = param.substr(key.size());
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

bool urlParameter(const std::string& url, const std::string& name, std::string& value) {
  if (!queryParameter(url, name, value))
    return false;
  // queryParameter returns the raw text; only this and pageTitle decode percent escapes.
  value = percentDecode(value);
  return true;
}

std::string pageTitle(const std::string& url) {
  std::string title;
  // Without a title parameter the title is the URL itself.
  return queryParameter(url, "title", title) ? percentDecode(title) : url;
}

int selectRows(const std::string& url) {
  std::string value;
  // One to three digits only, so rows stays under 1000 and cannot overflow: "select=12" gives 12
  // (then capped at kMaxSelectRows), while "select=1000" or "select=-1" give 0.
  if (!queryParameter(url, "select", value) || value.empty() || value.size() > 3)
    return 0;
  int rows = 0;
  for (char c : value) {
    if (c < '0' || c > '9')
      return 0;
    rows = rows * 10 + (c - '0');
  }
  return std::min(rows, kMaxSelectRows);
}

// Right half gives the hand, else lower half the I-beam, else the pointer: with width 100, x=50 is
// a hand and x=49 is not.
cef_cursor_type_t cursorAt(int x, int y, int width, int height) {
  // Halves compared in 64 bits: x * 2 of a huge coordinate must not overflow.
  if (static_cast<int64_t>(x) * 2 >= width)
    return CT_HAND;
  if (static_cast<int64_t>(y) * 2 >= height)
    return CT_IBEAM;
  return CT_POINTER;
}

}  // namespace synthetic
}  // namespace cefstandin
