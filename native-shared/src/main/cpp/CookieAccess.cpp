/*
 * Checks cookie input, converts between CookieValues and CefCookie, and hands each request to
 * CEF's global cookie manager. Each request wraps the caller's function in a ref-counted CEF
 * callback object. That object answers from its completion method, or else from its destructor
 * with a failure, so the caller hears back once even when CEF never runs it or there is no
 * manager. Every check throws before CEF is touched, and log lines carry only sizes and counts.
 */
#include "CookieAccess.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_cookie.h"

namespace tavrel {

namespace {

// Casting to unsigned char keeps UTF-8 bytes of 0x80 and above out of the test, so only bytes 0x00
// to 0x1f and DEL count. For example "a\tb" is true and "é" is false.
bool hasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// sameSite and priority are cast as they are, so callers run checkCookie first to keep them inside
// CEF's enum ranges.
CefCookie toCef(const CookieValues& c) {
  CefCookie cookie;
  CefString(&cookie.name) = c.name;
  CefString(&cookie.value) = c.value;
  CefString(&cookie.domain) = c.domain;
  CefString(&cookie.path) = c.path;
  cookie.secure = c.secure;
  cookie.httponly = c.httpOnly;
  cookie.creation.val = c.creation;
  cookie.last_access.val = c.lastAccess;
  cookie.has_expires = c.hasExpires;
  cookie.expires.val = c.expires;
  cookie.same_site = static_cast<cef_cookie_same_site_t>(c.sameSite);
  cookie.priority = static_cast<cef_cookie_priority_t>(c.priority);
  return cookie;
}

// CEF's int flags become bools by comparing with zero, so any nonzero value reads as true.
CookieValues fromCef(const CefCookie& c) {
  CookieValues cookie;
  cookie.name = CefString(&c.name).ToString();
  cookie.value = CefString(&c.value).ToString();
  cookie.domain = CefString(&c.domain).ToString();
  cookie.path = CefString(&c.path).ToString();
  cookie.secure = c.secure != 0;
  cookie.httpOnly = c.httponly != 0;
  cookie.creation = c.creation.val;
  cookie.lastAccess = c.last_access.val;
  cookie.hasExpires = c.has_expires != 0;
  cookie.expires = c.expires.val;
  cookie.sameSite = c.same_site;
  cookie.priority = c.priority;
  return cookie;
}

// Collects the visited cookies; the answer goes when CEF lets the visitor go (the visit is over,
// also when there was no cookie to visit).
class CollectingVisitor : public CefCookieVisitor {
 public:
  explicit CollectingVisitor(CookieAccess::VisitDone done) : done(std::move(done)) {}
  // The answer is sent here, so it comes once, when CEF drops its last reference. `ok` is still
  // true unless failed() ran first.
  ~CollectingVisitor() override {
    VLOG(1) << "cookies visited: " << cookies.size();
    done(ok, std::move(cookies));
  }
  // The visit could not start: the answer says so.
  void failed() { ok = false; }
  // Each cookie is copied out and true is returned so the visit goes on. The delete flag is left
  // untouched, so visiting removes nothing.
  bool Visit(const CefCookie& cookie, int, int, bool&) override {
    cookies.push_back(fromCef(cookie));
    return true;
  }

 private:
  CookieAccess::VisitDone done;
  bool ok = true;
  std::vector<CookieValues> cookies;
  IMPLEMENT_REFCOUNTING(CollectingVisitor);
};

// `done` is cleared after OnComplete, so the destructor answers false only when CEF let the
// callback go without completing it.
class SetDone : public CefSetCookieCallback {
 public:
  explicit SetDone(std::function<void(bool)> done) : done(std::move(done)) {}
  ~SetDone() override {
    if (done)
      done(false);
  }
  void OnComplete(bool success) override {
    if (done)
      done(success);
    done = nullptr;
  }

 private:
  std::function<void(bool)> done;
  IMPLEMENT_REFCOUNTING(SetDone);
};

// Any OnComplete counts as success and passes CEF's count of deleted cookies; only a callback
// released uncalled reports (false, 0).
class DeleteDone : public CefDeleteCookiesCallback {
 public:
  explicit DeleteDone(std::function<void(bool, int)> done) : done(std::move(done)) {}
  ~DeleteDone() override {
    if (done)
      done(false, 0);
  }
  void OnComplete(int deleted) override {
    if (done)
      done(true, deleted);
    done = nullptr;
  }

 private:
  std::function<void(bool, int)> done;
  IMPLEMENT_REFCOUNTING(DeleteDone);
};

class FlushDone : public CefCompletionCallback {
 public:
  explicit FlushDone(std::function<void(bool)> done) : done(std::move(done)) {}
  ~FlushDone() override {
    if (done)
      done(false);
  }
  void OnComplete() override {
    if (done)
      done(true);
    done = nullptr;
  }

 private:
  std::function<void(bool)> done;
  IMPLEMENT_REFCOUNTING(FlushDone);
};

// No completion callback is passed. Callers treat a null manager as "cookies cannot be accessed".
CefRefPtr<CefCookieManager> manager() {
  return CefCookieManager::GetGlobalManager(nullptr);
}

}  // namespace

void checkCookieUrl(const std::string& url, bool emptyAllowed) {
  if (url.empty()) {
    if (emptyAllowed)
      return;
    throw std::invalid_argument("cookie URL must not be empty");
  }
  const size_t colon = url.find("://");
  const bool schemeOk =
      colon != std::string::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(url[0])) &&
      std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  const size_t hostEnd =
      schemeOk ? url.find_first_of("/?#:", colon + 3) : std::string::npos;
  const bool hostOk = schemeOk && (hostEnd == std::string::npos ? url.size() : hostEnd) > colon + 3;
  if (!hostOk || hasControl(url) || url.find(' ') != std::string::npos)
    throw std::invalid_argument("cookie URL must read as scheme://host (" +
                                std::to_string(url.size()) + " bytes given)");
}

// An empty name passes here because remove takes an empty name; checkCookie refuses it separately.
void checkCookieName(const std::string& name) {
  if (name.find_first_of(";=") != std::string::npos || hasControl(name))
    throw std::invalid_argument("cookie name must not hold ';', '=' or control characters");
}

void checkCookie(const CookieValues& c) {
  if (c.name.empty())
    throw std::invalid_argument("cookie name must not be empty");
  checkCookieName(c.name);
  // Value, domain and path get the same test, with the label for the message; '=' is allowed in
  // them.
  const std::pair<const char*, const std::string*> fields[] = {
      {"value", &c.value}, {"domain", &c.domain}, {"path", &c.path}};
  for (const auto& field : fields) {
    if (field.second->find(';') != std::string::npos || hasControl(*field.second))
      throw std::invalid_argument(std::string("cookie ") + field.first +
                                  " must not hold ';' or control characters");
  }
  // sameSite must be at least UNSPECIFIED and below NUM_VALUES; priority must lie from LOW to HIGH
  // inclusive.
  if (c.sameSite < CEF_COOKIE_SAME_SITE_UNSPECIFIED || c.sameSite >= CEF_COOKIE_SAME_SITE_NUM_VALUES)
    throw std::invalid_argument("cookie same-site value must be 0 to 3");
  if (c.priority < CEF_COOKIE_PRIORITY_LOW || c.priority > CEF_COOKIE_PRIORITY_HIGH)
    throw std::invalid_argument("cookie priority must be -1, 0 or 1");
}

void CookieAccess::visit(const std::string& url, bool includeHttpOnly, VisitDone done) {
  checkCookieUrl(url, true);
  CefRefPtr<CefCookieManager> cookies = manager();
  CefRefPtr<CollectingVisitor> visitor(new CollectingVisitor(std::move(done)));
  // An empty URL visits everything and ignores includeHttpOnly. `started` is false with no manager
  // or when CEF refuses the visit.
  const bool started = cookies && (url.empty() ? cookies->VisitAllCookies(visitor)
                                               : cookies->VisitUrlCookies(
                                                     url, includeHttpOnly, visitor));
  // Answered when the last reference goes: here at once when the visit could not start.
  if (!started)
    visitor->failed();
}

// Unlike visit and remove, an empty URL is refused, because a cookie needs a URL to be set for.
void CookieAccess::set(const std::string& url, const CookieValues& cookie,
                       std::function<void(bool ok)> done) {
  checkCookieUrl(url, false);
  checkCookie(cookie);
  VLOG(1) << "set cookie (name of " << cookie.name.size() << " bytes, value of "
          << cookie.value.size() << ")";
  CefRefPtr<CefCookieManager> cookies = manager();
  CefRefPtr<SetDone> callback(new SetDone(std::move(done)));
  // With no manager, `callback` is released at the end of this function and its destructor answers
  // false.
  if (cookies)
    cookies->SetCookie(url, toCef(cookie), callback);
}

// An empty URL or name is allowed here and widens what CEF deletes.
void CookieAccess::remove(const std::string& url, const std::string& name,
                          std::function<void(bool ok, int deleted)> done) {
  checkCookieUrl(url, true);
  checkCookieName(name);
  CefRefPtr<CefCookieManager> cookies = manager();
  // A callback CEF never calls answers "failed" when its last reference goes (here at once).
  CefRefPtr<DeleteDone> callback(new DeleteDone(std::move(done)));
  if (cookies)
    cookies->DeleteCookies(url, name, callback);
}

// As in set, with no manager the local reference is the last one, and the callback answers false
// when it goes.
void CookieAccess::flush(std::function<void(bool ok)> done) {
  CefRefPtr<CefCookieManager> cookies = manager();
  CefRefPtr<FlushDone> callback(new FlushDone(std::move(done)));
  if (cookies)
    cookies->FlushStore(callback);
}

}  // namespace tavrel
