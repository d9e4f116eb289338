// The runtime's cookies for the hosts: CEF's global CefCookieManager behind calls whose answers
// are callbacks. Input is checked before CEF sees it; cookie texts are page data and reach no log
// line (only counts and lengths).
#ifndef TAVREL_NATIVE_SHARED_COOKIEACCESS_H_
#define TAVREL_NATIVE_SHARED_COOKIEACCESS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrel {

// CefCookie's values (texts UTF-8; times microseconds since 1601 as cef_basetime_t, 0 unknown;
// sameSite cef_cookie_same_site_t, priority cef_cookie_priority_t).
struct CookieValues {
  std::string name;
  std::string value;
  std::string domain;  // empty: a host cookie of the URL it is set for
  std::string path;    // empty: "/"
  bool secure = false;
  bool httpOnly = false;
  int64_t creation = 0;
  int64_t lastAccess = 0;
  bool hasExpires = false;
  int64_t expires = 0;
  int sameSite = 0;
  int priority = 0;
};

// Throws std::invalid_argument unless `url` reads as scheme://host[...] with no white space or
// control character (an empty URL only with `emptyAllowed`).
void checkCookieUrl(const std::string& url, bool emptyAllowed);
// Throws std::invalid_argument for a cookie CEF would refuse or that could change what a header
// line says: an empty name, a name with ';' or '=', a ';' in the value, domain or path, CR, LF,
// NUL or another control character in any of them, same-site or priority out of range.
void checkCookie(const CookieValues& cookie);
// Throws std::invalid_argument for a name with ';', '=' or a control character.
void checkCookieName(const std::string& name);

// Each call checks its input (std::invalid_argument, nothing done), then answers once on the CEF
// UI thread, or at once when cookies cannot be accessed (no runtime): `ok` false, nothing.
class CookieAccess {
 public:
  using VisitDone = std::function<void(bool ok, std::vector<CookieValues> cookies)>;
  // All cookies (`url` empty), or those a request to `url` sends.
  static void visit(const std::string& url, bool includeHttpOnly, VisitDone done);
  static void set(const std::string& url, const CookieValues& cookie,
                  std::function<void(bool ok)> done);
  // As CefCookieManager::DeleteCookies: `url` and `name` may each be empty.
  static void remove(const std::string& url, const std::string& name,
                     std::function<void(bool ok, int deleted)> done);
  static void flush(std::function<void(bool ok)> done);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_COOKIEACCESS_H_
