// Browser life-span callbacks, all on the UI thread.
#ifndef CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
#define CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // The browser exists; the first moment a client may use it.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  // Asked before a browser closes; false lets the close go on.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // Last callback for `browser`; the runtime releases its references to the client afterwards.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#endif  // CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
