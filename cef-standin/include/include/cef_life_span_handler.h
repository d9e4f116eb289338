// Browser life-span callbacks, all on the UI thread.
#ifndef CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
#define CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // A page opens a new window (window.open, a target=_blank link). Return true to cancel it. To
  // let it open, make `windowInfo` windowless and give the popup its own `client` (or keep the
  // opener's); the popup browser then gets OnAfterCreated on that client's handler. The popup
  // starts loading `target_url` on its own. `popup_id` names this popup until it exists (or until
  // OnBeforePopupAborted says it never will).
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popup_id,
                             const CefString& target_url, const CefString& target_frame_name,
                             WindowOpenDisposition target_disposition, bool user_gesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue>& extra_info,
                             bool* no_javascript_access) {
    return false;
  }
  // A popup allowed by OnBeforePopup failed before its browser existed.
  virtual void OnBeforePopupAborted(CefRefPtr<CefBrowser> browser, int popup_id) {}
  // The browser exists; the first moment a client may use it.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  // Asked before a browser closes that its page closed (window.close()); false lets the close go
  // on, and OnBeforeClose follows.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // Last callback for `browser`; the runtime releases its references to the client afterwards.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#endif  // CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
