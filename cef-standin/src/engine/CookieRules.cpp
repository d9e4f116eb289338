/*
 * Implements the shared cookie rules as free functions over CookieData and CookieUrl, plus an
 * in-memory store built on them. parseCookieUrl first reduces a URL to a lower-cased scheme and
 * host and a path. cookieForUrl then settles a new cookie's domain and path, cookieSentTo and
 * cookieDeletedBy match cookies against that reduced URL, and sortCookies orders results. Times
 * are microseconds since 1601 as cookieClockNow gives them, and expired cookies are dropped on
 * each visit and set.
 */
#include "engine/CookieRules.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace cefstandin {

namespace {

// Bytes are passed as unsigned char so values above 0x7f are valid input to tolower.
std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool hasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Tab is the one C0 control allowed; DEL (0x7f) counts as a control.
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
  });
}

// The host a domain attribute names, without its leading dot.
std::string bareDomain(const std::string& domain) {
  return !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
}

// A suffix matches only at a label boundary: "a.example.com" matches "example.com", but
// "badexample.com" does not, because the character before the suffix is 'b'.
bool domainMatches(const std::string& host, const std::string& domain) {
  return host == domain ||
         (host.size() > domain.size() && host.compare(host.size() - domain.size(),
                                                      domain.size(), domain) == 0 &&
          host[host.size() - domain.size() - 1] == '.');
}

// "/docs" matches "/docs" and "/docs/x" but not "/docsx", and a cookie path ending in '/' matches
// any path it prefixes. cookieSentTo passes "/" for an empty path, so back() always has a
// character.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
    return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/';
}

}  // namespace

bool parseCookieUrl(const std::string& url, CookieUrl& parts) {
  const size_t colon = url.find("://");
  // colon == 0 rejects an empty scheme, and a space or control character anywhere rejects the
  // whole URL.
  if (colon == std::string::npos || colon == 0 || hasControl(url) ||
      url.find(' ') != std::string::npos)
    return false;
  const std::string scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      }))
    return false;
  const size_t hostStart = colon + 3;
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  // The authority runs to the first '/', '?' or '#'; any user info up to the last '@' is dropped.
  std::string authority = url.substr(hostStart, hostEnd == std::string::npos
                                                    ? std::string::npos
                                                    : hostEnd - hostStart);
  if (authority.find('@') != std::string::npos)
    authority = authority.substr(authority.rfind('@') + 1);
  std::string host = authority;
  // A bracketed IPv6 host keeps its brackets, and anything after ']' is dropped.
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos)
      return false;
    host = host.substr(0, close + 1);
  } else if (host.find(':') != std::string::npos) {
    const std::string port = host.substr(host.find(':') + 1);
    if (!std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return false;
    host = host.substr(0, host.find(':'));
  }
  if (host.empty())
    return false;
  parts.scheme = lower(scheme);
  parts.host = lower(host);
  std::string path = "/";
  if (hostEnd != std::string::npos && url[hostEnd] == '/') {
    const size_t pathEnd = url.find_first_of("?#", hostEnd);
    path = url.substr(hostEnd, pathEnd == std::string::npos ? std::string::npos
                                                            : pathEnd - hostEnd);
  }
  parts.path = path;
  return true;
}

bool cookieFieldsAllowed(const CookieData& c) {
  // '=' is banned only in the name; the value may contain it.
  if (c.name.empty() || c.name.find_first_of(";=") != std::string::npos || hasControl(c.name))
    return false;
  for (const std::string* field : {&c.value, &c.domain, &c.path}) {
    if (field->find(';') != std::string::npos || hasControl(*field))
      return false;
  }
  return true;
}

bool cookieSentTo(const CookieData& cookie, const CookieUrl& url, bool includeHttpOnly,
                  int64_t nowMicros) {
  if (cookie.hasExpires && cookie.expires <= nowMicros)
    return false;
  if (cookie.httpOnly && !includeHttpOnly)
    return false;
  if (cookie.secure && !url.secure())
    return false;
  // A leading '.' marks a domain cookie, which also reaches subdomains; without it only the exact
  // host matches, case-insensitively on the cookie's side.
  const bool domainCookie = !cookie.domain.empty() && cookie.domain[0] == '.';
  const std::string domain = lower(bareDomain(cookie.domain));
  if (domainCookie ? !domainMatches(url.host, domain) : url.host != domain)
    return false;
  return pathMatches(url.path, cookie.path.empty() ? "/" : cookie.path);
}

// An empty URL deletes every cookie with the given name, or all cookies when the name is empty
// too. With a URL, host cookies match by exact host whatever the name, while domain cookies need
// both a name and a domain match.
bool cookieDeletedBy(const CookieData& cookie, const CookieUrl* url, const std::string& name) {
  if (!name.empty() && cookie.name != name)
    return false;
  if (!url)
    return true;
  const bool domainCookie = !cookie.domain.empty() && cookie.domain[0] == '.';
  const std::string domain = lower(bareDomain(cookie.domain));
  if (!domainCookie)
    return url->host == domain;
  return !name.empty() && domainMatches(url->host, domain);
}

bool cookieForUrl(const CookieData& given, const CookieUrl& url, CookieData& stored) {
  stored = given;
  const std::string domain = lower(bareDomain(given.domain));
  if (domain.empty()) {
    stored.domain = url.host;
  } else {
    if (!domainMatches(url.host, domain))
      return false;
    stored.domain = "." + domain;
  }
  // A path that does not start with '/' is replaced by "/" rather than rejected.
  if (stored.path.empty() || stored.path[0] != '/')
    stored.path = "/";
  return true;
}

void sortCookies(std::vector<CookieData>& cookies) {
  // The sort is stable, so cookies equal in path length and creation time keep their stored order.
  std::stable_sort(cookies.begin(), cookies.end(), [](const CookieData& a, const CookieData& b) {
    if (a.path.size() != b.path.size())
      return a.path.size() > b.path.size();
    return a.creation < b.creation;
  });
}

int64_t cookieClockNow() {
  // Microseconds from 1601-01-01 to 1970-01-01.
  constexpr int64_t kUnixEpochMicros = 11644473600LL * 1000000;
  return kUnixEpochMicros + std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
}

void MemoryCookieStore::visitCookies(const std::string& url, bool includeHttpOnly,
                                     CookiesAnswer done) {
  const int64_t now = cookieClockNow();
  cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                               [now](const CookieData& c) {
                                 return c.hasExpires && c.expires <= now;
                               }),
                cookies.end());
  std::vector<CookieData> seen;
  CookieUrl parts;
  // An empty or unparsable URL lists every unexpired cookie, HTTP-only ones included, whatever
  // includeHttpOnly says.
  const bool filtered = !url.empty() && parseCookieUrl(url, parts);
  for (const CookieData& cookie : cookies) {
    if (!filtered || cookieSentTo(cookie, parts, includeHttpOnly, now))
      seen.push_back(cookie);
  }
  sortCookies(seen);
  done(std::move(seen));
}

void MemoryCookieStore::setCookie(const std::string& url, const CookieData& cookie,
                                  std::function<void(bool ok)> done) {
  CookieUrl parts;
  CookieData stored;
  if (!parseCookieUrl(url, parts) || !cookieFieldsAllowed(cookie) ||
      !cookieForUrl(cookie, parts, stored)) {
    done(false);
    return;
  }
  const int64_t now = cookieClockNow();
  stored.creation = now;
  stored.lastAccess = now;
  // A cookie with the same name, domain and path is replaced and passes on its creation time, so
  // its place in the sort is kept; setCookie keeps that key unique, so at most one matches.
  for (auto it = cookies.begin(); it != cookies.end(); ++it) {
    if (it->name == stored.name && it->domain == stored.domain && it->path == stored.path) {
      stored.creation = it->creation;
      cookies.erase(it);
      break;
    }
  }
  if (!stored.hasExpires || stored.expires > now)
    cookies.push_back(stored);  // an expired one only removes its predecessor
  done(true);
}

void MemoryCookieStore::deleteCookies(const std::string& url, const std::string& name,
                                      std::function<void(int deleted)> done) {
  CookieUrl parts;
  const bool hasUrl = !url.empty();
  // An unparsable URL deletes nothing and reports 0; otherwise the count is how many cookies were
  // removed.
  if (hasUrl && !parseCookieUrl(url, parts)) {
    done(0);
    return;
  }
  const size_t before = cookies.size();
  cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                               [&](const CookieData& c) {
                                 return cookieDeletedBy(c, hasUrl ? &parts : nullptr, name);
                               }),
                cookies.end());
  done(static_cast<int>(before - cookies.size()));
}

}  // namespace cefstandin
