// Load callbacks, all on the UI thread.
#ifndef CEF_INCLUDE_CEF_LOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_LOAD_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"

// Every callback has an empty default body and returns nothing, so a client overrides only those
// it needs and cannot cancel or change a load from here.
class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  // Short aliases of the C enum types, so overrides can name their parameters as ErrorCode and
  // TransitionType.
  typedef cef_errorcode_t ErrorCode;
  typedef cef_transition_type_t TransitionType;

  // The loading flag and both history flags arrive together in one call, so navigation controls
  // can be refreshed from it alone.
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                    bool canGoForward) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           TransitionType transition_type) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         int httpStatusCode) {}
  // The URL that failed is passed as its own argument next to the frame, along with the error code
  // and its text.
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           ErrorCode errorCode, const CefString& errorText,
                           const CefString& failedUrl) {}
};

#endif  // CEF_INCLUDE_CEF_LOAD_HANDLER_H_
