// Permission requests of a page: media capture and the permission prompts (geolocation,
// notifications, clipboard, ...). Callbacks take their answer once, from any thread.
#ifndef CEF_INCLUDE_CEF_PERMISSION_HANDLER_H_
#define CEF_INCLUDE_CEF_PERMISSION_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"

// The answer to a media access request: the allowed cef_media_access_permission_types_t bits
// (a subset of those requested), or a cancel (nothing allowed).
class CefMediaAccessCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(uint32_t allowed_permissions) = 0;
  virtual void Cancel() = 0;
};

// The answer to a permission prompt.
class CefPermissionPromptCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(cef_permission_request_result_t result) = 0;
};

// All methods run on the UI thread. Returning false gives the default: the request is denied.
class CefPermissionHandler : public virtual CefBaseRefCounted {
 public:
  // `requested_permissions` are cef_media_access_permission_types_t bits. True: the handler
  // answers through `callback`, now or later.
  virtual bool OnRequestMediaAccessPermission(CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefFrame> frame,
                                              const CefString& requesting_origin,
                                              uint32_t requested_permissions,
                                              CefRefPtr<CefMediaAccessCallback> callback) {
    return false;
  }
  // `requested_permissions` are cef_permission_request_types_t bits; `prompt_id` names the prompt
  // in OnDismissPermissionPrompt.
  virtual bool OnShowPermissionPrompt(CefRefPtr<CefBrowser> browser,
                                      uint64_t prompt_id,
                                      const CefString& requesting_origin,
                                      uint32_t requested_permissions,
                                      CefRefPtr<CefPermissionPromptCallback> callback) {
    return false;
  }
  // The prompt is gone: `result` is the answer given, or CEF_PERMISSION_RESULT_IGNORE when it
  // went unanswered (navigation, close).
  virtual void OnDismissPermissionPrompt(CefRefPtr<CefBrowser> browser,
                                         uint64_t prompt_id,
                                         cef_permission_request_result_t result) {}
};

#endif  // CEF_INCLUDE_CEF_PERMISSION_HANDLER_H_
