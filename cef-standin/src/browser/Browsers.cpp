// Placeholder until windowless browsers land.
#include "Runtime.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

bool CefBrowserHost::CreateBrowser(const CefWindowInfo&, CefRefPtr<CefClient>, const CefString&,
                                   const CefBrowserSettings&, CefRefPtr<CefDictionaryValue>,
                                   CefRefPtr<CefRequestContext>) {
  return false;
}

namespace cefstandin {
void closeAllBrowsers() {}
}  // namespace cefstandin
