// Requests of a scheme (and domain) answered by the application's own resource handlers.
#ifndef CEF_INCLUDE_CEF_SCHEME_H_
#define CEF_INCLUDE_CEF_SCHEME_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/internal/cef_export.h"

// Makes the handler of one request; called on a resource thread. Null lets the request go on to
// the network as usual.
class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefFrame> frame,
                                               const CefString& scheme_name,
                                               CefRefPtr<CefRequest> request) = 0;
};

// Registers `factory` for URLs of `scheme_name` (lower case) and, when `domain_name` is not empty,
// that host only; replaces an earlier factory of the same pair, a null factory removes it. Any
// thread while the runtime runs; false otherwise.
CEF_EXPORT bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name,
                                                const CefString& domain_name,
                                                CefRefPtr<CefSchemeHandlerFactory> factory);
// Removes every factory.
CEF_EXPORT bool CefClearSchemeHandlerFactories();

#endif  // CEF_INCLUDE_CEF_SCHEME_H_
