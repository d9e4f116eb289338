// JavaScript dialogs (alert, confirm, prompt) and leave-page questions. Handler callbacks run on the
// UI thread; the page waits until the callback is continued.
#ifndef CEF_INCLUDE_CEF_JSDIALOG_HANDLER_H_
#define CEF_INCLUDE_CEF_JSDIALOG_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

// Continues a dialog the handler took. Any thread; only the first call counts.
class CefJSDialogCallback : public virtual CefBaseRefCounted {
 public:
  // `success` is OK (true) or Cancel; `user_input` is a prompt's text.
  virtual void Continue(bool success, const CefString& user_input) = 0;
};

class CefJSDialogHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_jsdialog_type_t JSDialogType;

  // A page opens a dialog. Return true when the client shows it (now or later, continuing
  // `callback` once), or sets `suppress_message` and returns false to drop it. False without
  // suppression: the runtime's default, which for a windowless browser is to dismiss it (an alert
  // acknowledged, a confirm or prompt cancelled).
  virtual bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
                          JSDialogType dialog_type, const CefString& message_text,
                          const CefString& default_prompt_text,
                          CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) {
    return false;
  }

  // A page asks whether to leave (its beforeunload handler). True: the client answers through
  // `callback` (success leaves the page). False: the page is left.
  virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& message_text,
                                    bool is_reload, CefRefPtr<CefJSDialogCallback> callback) {
    return false;
  }

  // Open dialogs are gone (the page navigated or closed): their callbacks no longer count.
  virtual void OnResetDialogState(CefRefPtr<CefBrowser> browser) {}

  // A dialog the client took was continued and has closed.
  virtual void OnDialogClosed(CefRefPtr<CefBrowser> browser) {}
};

#endif  // CEF_INCLUDE_CEF_JSDIALOG_HANDLER_H_
