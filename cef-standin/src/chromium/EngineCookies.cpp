/*
 * Serves cookie reads, writes and deletions through the DevTools Storage domain on the connection
 * from connection(), converting each cookie between its DevTools object and CookieData. Reads
 * fetch every cookie and filter locally with the CookieRules functions. Writes are checked against
 * those functions first. Deletion rewrites each matching cookie with an empty value and a past
 * expiry. Answers that come from the browser are posted to the UI thread; early refusals answer on
 * the caller's thread.
 */
#include "chromium/EngineCookies.h"

#include <cmath>
#include <vector>

#include "Runtime.h"
#include "chromium/JsonFields.h"
#include "engine/CookieRules.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// The Unix epoch on CookieData's microsecond expiry clock. DevTools gives seconds since the Unix
// epoch, so 1.5 becomes this value plus 1500000.
constexpr int64_t kUnixEpochMicros = 11644473600LL * 1000000;

// Indexed by cef_cookie_same_site_t value; slot 0 is null and is never compared.
const char* const kSameSite[] = {nullptr, "None", "Lax", "Strict"};
// Indexed by the priority plus one, so "Low" gives -1 and "High" gives 1.
const char* const kPriority[] = {"Low", "Medium", "High"};

CookieData fromDevTools(const json& c) {
  CookieData cookie;
  cookie.name = stringField(c, "name");
  cookie.value = stringField(c, "value");
  cookie.domain = stringField(c, "domain");
  cookie.path = stringField(c, "path");
  cookie.secure = c.value("secure", false);
  cookie.httpOnly = c.value("httpOnly", false);
  const double expires = c.value("expires", -1.0);
  // Session cookies and expiries that are not positive stay without an expiry; llround rounds to
  // the nearest microsecond.
  if (!c.value("session", false) && expires > 0) {
    cookie.hasExpires = true;
    cookie.expires = kUnixEpochMicros + static_cast<int64_t>(std::llround(expires * 1e6));
  }
  const std::string sameSite = stringField(c, "sameSite");
  // Starts at 1 so the null slot is never compared; unknown names leave the defaults.
  for (int i = 1; i < 4; ++i) {
    if (sameSite == kSameSite[i])
      cookie.sameSite = static_cast<cef_cookie_same_site_t>(i);
  }
  const std::string priority = stringField(c, "priority");
  for (int i = 0; i < 3; ++i) {
    if (priority == kPriority[i])
      cookie.priority = static_cast<cef_cookie_priority_t>(i - 1);
  }
  return cookie;
}

json toDevTools(const CookieData& c, const std::string& url) {
  json param = {{"name", c.name}, {"value", c.value}, {"path", c.path.empty() ? "/" : c.path},
                {"secure", c.secure}, {"httpOnly", c.httpOnly}};
  // A host cookie takes its host from the URL; a domain cookie names its domain.
  if (!c.domain.empty() && c.domain[0] == '.')
    param["domain"] = c.domain;
  param["url"] = url;
  if (c.hasExpires)
    param["expires"] = static_cast<double>(c.expires - kUnixEpochMicros) / 1e6;
  // Unspecified or out-of-range values leave the key out.
  if (c.sameSite > CEF_COOKIE_SAME_SITE_UNSPECIFIED && c.sameSite < CEF_COOKIE_SAME_SITE_NUM_VALUES)
    param["sameSite"] = kSameSite[c.sameSite];
  if (c.priority >= CEF_COOKIE_PRIORITY_LOW && c.priority <= CEF_COOKIE_PRIORITY_HIGH)
    param["priority"] = kPriority[c.priority + 1];
  return param;
}

// Storage.getCookies, answered on the UI thread (an error: none).
void allCookies(const std::shared_ptr<DevToolsConnection>& connection,
                std::function<void(std::vector<CookieData>)> done) {
  // Without a connection the answer is an empty list, given at once on the caller's thread.
  if (!connection) {
    done({});
    return;
  }
  connection->send("Storage.getCookies", json::object(), std::string(),
                   [done](const json& result, const std::string& error) {
                     std::vector<CookieData> cookies;
                     if (!error.empty())
                       LOG(WARNING) << "chromium engine: reading cookies failed: " << error;
                     // On an error the result has no cookies array, so the list stays empty.
                     auto list = result.find("cookies");
                     if (list != result.end() && list->is_array()) {
                       for (const json& c : *list) {
                         if (c.is_object())
                           cookies.push_back(fromDevTools(c));
                       }
                     }
                     postUiTask([done, cookies] { done(cookies); });
                   });
}

// Storage.setCookies, answered on the UI thread.
void storeCookies(const std::shared_ptr<DevToolsConnection>& connection, const json& cookies,
                  std::function<void(bool ok)> done) {
  // Callers check the connection first; it is used here without a null test.
  connection->send("Storage.setCookies", {{"cookies", cookies}}, std::string(),
                   [done](const json&, const std::string& error) {
                     if (!error.empty())
                       LOG(WARNING) << "chromium engine: storing cookies failed: " << error;
                     const bool ok = error.empty();
                     postUiTask([done, ok] { done(ok); });
                   });
}

}  // namespace

void ChromiumCookies::visitCookies(const std::string& url, bool includeHttpOnly,
                                   CookiesAnswer done) {
  // An empty or unparsable URL returns every cookie, still sorted.
  allCookies(connection(), [url, includeHttpOnly, done](std::vector<CookieData> cookies) {
    CookieUrl parts;
    if (!url.empty() && parseCookieUrl(url, parts)) {
      // The clock is read once, so every cookie is judged against the same moment.
      const int64_t now = cookieClockNow();
      std::vector<CookieData> seen;
      for (const CookieData& c : cookies) {
        if (cookieSentTo(c, parts, includeHttpOnly, now))
          seen.push_back(c);
      }
      cookies.swap(seen);
    }
    sortCookies(cookies);
    done(std::move(cookies));
  });
}

void ChromiumCookies::setCookie(const std::string& url, const CookieData& cookie,
                                std::function<void(bool ok)> done) {
  // One snapshot, so the null check and the send use the same connection.
  std::shared_ptr<DevToolsConnection> now = connection();
  CookieUrl parts;
  CookieData stored;
  if (!now || !parseCookieUrl(url, parts) || !cookieFieldsAllowed(cookie) ||
      !cookieForUrl(cookie, parts, stored)) {
    done(false);
    return;
  }
  storeCookies(now, json::array({toDevTools(stored, url)}), std::move(done));
}

void ChromiumCookies::deleteCookies(const std::string& url, const std::string& name,
                                    std::function<void(int deleted)> done) {
  std::shared_ptr<DevToolsConnection> now = connection();
  CookieUrl parts;
  const bool hasUrl = !url.empty();
  // An empty URL means no URL filter, while a URL that fails to parse deletes nothing.
  if (!now || (hasUrl && !parseCookieUrl(url, parts))) {
    done(0);
    return;
  }
  allCookies(now, [now, hasUrl, parts, name, done](std::vector<CookieData> cookies) {
    json doomed = json::array();
    for (CookieData& c : cookies) {
      if (!cookieDeletedBy(c, hasUrl ? &parts : nullptr, name))
        continue;
      // A URL rebuilt from scheme, host and path lets toDevTools address each cookie; a domain
      // cookie drops its leading dot to form the host.
      const bool domainCookie = !c.domain.empty() && c.domain[0] == '.';
      const std::string host = domainCookie ? c.domain.substr(1) : c.domain;
      // Overwriting a cookie with a past expiry and an empty value is how it is removed.
      c.hasExpires = true;
      c.expires = kUnixEpochMicros + 1000000;  // 1970-01-01 00:00:01
      c.value.clear();
      doomed.push_back(toDevTools(c, (c.secure ? "https://" : "http://") + host + c.path));
    }
    const int count = static_cast<int>(doomed.size());
    if (count == 0) {
      done(0);
      return;
    }
    // The count is reported only when the whole batch was stored; a failure reports 0.
    storeCookies(now, doomed, [done, count](bool ok) { done(ok ? count : 0); });
  });
}

}  // namespace cefstandin
