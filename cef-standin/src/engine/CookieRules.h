// Cookie rules both engines share: which URL a cookie call names, which cookies a URL sees, which
// a deletion removes, and the synthetic engine's in-memory store.
#ifndef TAVREL_STANDIN_ENGINE_COOKIERULES_H_
#define TAVREL_STANDIN_ENGINE_COOKIERULES_H_

#include <string>
#include <vector>

#include "engine/Engine.h"

namespace cefstandin {

// The parts of a URL cookies care about: scheme and host lower-cased, path "/" when absent.
struct CookieUrl {
  std::string scheme;
  std::string host;
  std::string path;
  bool secure() const { return scheme == "https" || scheme == "wss"; }
};

// False for text that is no URL with a scheme and a host ("https://host[:port][/path]").
bool parseCookieUrl(const std::string& url, CookieUrl& parts);

// Whether `cookie` may be stored: a name free of ';' '=' and control characters (not empty), a
// value, domain and path free of ';' and control characters.
bool cookieFieldsAllowed(const CookieData& cookie);

// Whether a request to `url` sends `cookie` (domain, path and secure rules; HTTP-only ones only
// with `includeHttpOnly`; expired ones never). `nowMicros` as cef_basetime_t.
bool cookieSentTo(const CookieData& cookie, const CookieUrl& url, bool includeHttpOnly,
                  int64_t nowMicros);

// Whether CefCookieManager::DeleteCookies(url, name) removes `cookie`; `url` null for an empty URL.
bool cookieDeletedBy(const CookieData& cookie, const CookieUrl* url, const std::string& name);

// The cookie as stored for `url`: an empty domain becomes the host (a host cookie), another one
// ".domain" (a domain cookie, which must domain-match the host); an empty path "/". False when
// the domain does not match.
bool cookieForUrl(const CookieData& given, const CookieUrl& url, CookieData& stored);

// Longest path first, then oldest (CEF's visiting order).
void sortCookies(std::vector<CookieData>& cookies);

// Now as cef_basetime_t.
int64_t cookieClockNow();

// The synthetic engine's store: in memory, for the runtime's life; answers at once.
class MemoryCookieStore : public CookieStore {
 public:
  void visitCookies(const std::string& url, bool includeHttpOnly, CookiesAnswer done) override;
  void setCookie(const std::string& url, const CookieData& cookie,
                 std::function<void(bool ok)> done) override;
  void deleteCookies(const std::string& url, const std::string& name,
                     std::function<void(int deleted)> done) override;

 private:
  std::vector<CookieData> cookies;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_COOKIERULES_H_
