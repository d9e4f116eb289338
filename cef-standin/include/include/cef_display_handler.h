// Display callbacks: what the page shows about itself. All on the UI thread.
#ifndef CEF_INCLUDE_CEF_DISPLAY_HANDLER_H_
#define CEF_INCLUDE_CEF_DISPLAY_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"

class CefDisplayHandler : public virtual CefBaseRefCounted {
 public:
  // A frame's URL changed (a navigation committed, or the page changed its history entry).
  virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& url) {}
  // The page's title changed.
  virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
  // The cursor over the view changed. `cursor` is a platform cursor (0 in windowless browsers of
  // this runtime); `custom_cursor_info` is set only for CT_CUSTOM. Return true when the client has
  // shown the cursor itself.
  virtual bool OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                              cef_cursor_type_t type, const CefCursorInfo& custom_cursor_info) {
    return false;
  }
  // The tooltip of the element under the mouse changed; empty hides it. The client may change
  // `text`. Return true when the client shows the tooltip itself.
  virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text) { return false; }
  // The status text changed: the URL of the link under the mouse, empty when there is none.
  virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) {}
};

#endif  // CEF_INCLUDE_CEF_DISPLAY_HANDLER_H_
