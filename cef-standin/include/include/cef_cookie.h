// The runtime's cookies, as CEF's cookie manager.
#ifndef CEF_INCLUDE_CEF_COOKIE_H_
#define CEF_INCLUDE_CEF_COOKIE_H_

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/internal/cef_types_wrappers.h"

class CefCookieVisitor;
class CefSetCookieCallback;
class CefDeleteCookiesCallback;

// The cookie store of the global request context. Methods may be called on any thread; visitors
// and callbacks run on the UI thread.
class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The global manager; `callback` (may be null) runs on the UI thread once its store is ready.
  // Null before CefInitialize or after CefShutdown.
  CEF_EXPORT static CefRefPtr<CefCookieManager> GetGlobalManager(
      CefRefPtr<CefCompletionCallback> callback);

  // Every cookie, longest path first, then oldest. False when cookies cannot be accessed.
  virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
  // The cookies a request to `url` would send (HTTP-only ones with `includeHttpOnly`). False for
  // a URL that does not parse or when cookies cannot be accessed.
  virtual bool VisitUrlCookies(const CefString& url,
                               bool includeHttpOnly,
                               CefRefPtr<CefCookieVisitor> visitor) = 0;
  // Sets `cookie` for `url`; a cookie with disallowed characters fails without being set. False
  // for an invalid URL or when cookies cannot be accessed.
  virtual bool SetCookie(const CefString& url,
                         const CefCookie& cookie,
                         CefRefPtr<CefSetCookieCallback> callback) = 0;
  // Deletes the cookies matching `url` and `cookie_name` (either may be empty; see CEF).
  virtual bool DeleteCookies(const CefString& url,
                             const CefString& cookie_name,
                             CefRefPtr<CefDeleteCookiesCallback> callback) = 0;
  virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

// Visits cookies (UI thread): `count` is the 0-based index of `total`; setting `deleteCookie`
// deletes the one visited; returning false stops the visit. Not called when there are none.
class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(int num_deleted) = 0;
};

#endif  // CEF_INCLUDE_CEF_COOKIE_H_
