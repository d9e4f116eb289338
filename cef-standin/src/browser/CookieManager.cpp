// The global cookie manager: CefCookieManager's calls checked here and carried out by the
// engine's cookie store on the UI thread, where visitors and callbacks are called.
#include <memory>
#include <string>
#include <vector>

#include "Runtime.h"
#include "engine/CookieRules.h"
#include "engine/Engine.h"
#include "include/base/cef_logging.h"
#include "include/cef_cookie.h"

namespace cefstandin {

namespace {

CefCookie toCef(const CookieData& c) {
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
  cookie.same_site = c.sameSite;
  cookie.priority = c.priority;
  return cookie;
}

CookieData fromCef(const CefCookie& c) {
  CookieData cookie;
  cookie.name = CefString(&c.name).ToString();
  cookie.value = CefString(&c.value).ToString();
  cookie.domain = CefString(&c.domain).ToString();
  cookie.path = CefString(&c.path).ToString();
  cookie.secure = c.secure != 0;
  cookie.httpOnly = c.httponly != 0;
  cookie.hasExpires = c.has_expires != 0;
  cookie.expires = c.expires.val;
  cookie.sameSite = c.same_site;
  cookie.priority = c.priority;
  return cookie;
}

// The engine's store on the UI thread; null once the runtime stopped.
CookieStore* store() {
  return currentEngine();
}

class CookieManagerImpl : public CefCookieManager {
 public:
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override {
    return visit(std::string(), true, visitor);
  }

  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                       CefRefPtr<CefCookieVisitor> visitor) override {
    const std::string text = url.ToString();
    CookieUrl parts;
    if (!parseCookieUrl(text, parts))
      return false;
    return visit(text, includeHttpOnly, visitor);
  }

  bool SetCookie(const CefString& url, const CefCookie& cookie,
                 CefRefPtr<CefSetCookieCallback> callback) override {
    const std::string text = url.ToString();
    CookieUrl parts;
    if (!parseCookieUrl(text, parts))
      return false;
    const CookieData data = fromCef(cookie);
    return postUiTask([text, data, callback] {
      auto report = [callback](bool ok) {
        if (callback)
          callback->OnComplete(ok);
      };
      if (CookieStore* cookies = store())
        cookies->setCookie(text, data, report);
      else
        report(false);
    });
  }

  bool DeleteCookies(const CefString& url, const CefString& cookieName,
                     CefRefPtr<CefDeleteCookiesCallback> callback) override {
    const std::string text = url.ToString();
    CookieUrl parts;
    if (!text.empty() && !parseCookieUrl(text, parts))
      return false;
    const std::string name = cookieName.ToString();
    return postUiTask([text, name, callback] {
      auto report = [callback](int deleted) {
        if (callback)
          callback->OnComplete(deleted);
      };
      if (CookieStore* cookies = store())
        cookies->deleteCookies(text, name, report);
      else
        report(0);
    });
  }

  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    return postUiTask([callback] {
      auto report = [callback] {
        if (callback)
          callback->OnComplete();
      };
      if (CookieStore* cookies = store())
        cookies->flushCookies(report);
      else
        report();
    });
  }

 private:
  // A cookie the visitor asks to delete is deleted by its name for a URL of its domain and path
  // (which also takes same-named cookies of that host on other paths).
  static bool visit(const std::string& url, bool includeHttpOnly,
                    CefRefPtr<CefCookieVisitor> visitor) {
    if (!visitor)
      return false;
    // The visitor is let go on the UI thread once the visit is over (clients take the last
    // release as its end), not on whichever thread drops the store's last copy of the answer.
    auto held = std::make_shared<CefRefPtr<CefCookieVisitor>>(visitor);
    return postUiTask([url, includeHttpOnly, held] {
      CookieStore* cookies = store();
      if (!cookies) {
        *held = nullptr;
        return;
      }
      cookies->visitCookies(url, includeHttpOnly, [held](std::vector<CookieData> found) {
        CefRefPtr<CefCookieVisitor> visitor = *held;
        *held = nullptr;
        if (!visitor)
          return;
        const int total = static_cast<int>(found.size());
        for (int i = 0; i < total; ++i) {
          bool remove = false;
          const bool more = visitor->Visit(toCef(found[i]), i, total, remove);
          if (remove) {
            const CookieData& c = found[i];
            const std::string host = c.domain.empty() || c.domain[0] != '.' ? c.domain
                                                                              : c.domain.substr(1);
            if (CookieStore* now = store())
              now->deleteCookies((c.secure ? "https://" : "http://") + host + c.path, c.name,
                                 [](int) {});
          }
          if (!more)
            break;
        }
      });
    });
  }

  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

}  // namespace

}  // namespace cefstandin

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<CefCookieManager> manager(new cefstandin::CookieManagerImpl());
  const bool running = cefstandin::postUiTask([callback] {
    if (callback)
      callback->OnComplete();
  });
  return running ? manager : nullptr;
}
