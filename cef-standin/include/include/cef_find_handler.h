// Results of finding text in a page.
#ifndef CEF_INCLUDE_CEF_FIND_HANDLER_H_
#define CEF_INCLUDE_CEF_FIND_HANDLER_H_

#include "include/cef_base.h"
#include "include/internal/cef_types_wrappers.h"

class CefBrowser;

// Returned by CefClient::GetFindHandler; called on the UI thread.
class CefFindHandler : public virtual CefBaseRefCounted {
 public:
  // A result of CefBrowserHost::Find: `identifier` names the find request, `count` the matches,
  // `selectionRect` the active match (view coordinates), `activeMatchOrdinal` its 1-based number
  // (0 none); `finalUpdate` is true for the last report of the request.
  virtual void OnFindResult(CefRefPtr<CefBrowser> browser,
                            int identifier,
                            int count,
                            const CefRect& selectionRect,
                            int activeMatchOrdinal,
                            bool finalUpdate) {}
};

#endif  // CEF_INCLUDE_CEF_FIND_HANDLER_H_
