// What the DevTools protocol tells a client about one browser.
#ifndef CEF_INCLUDE_CEF_DEVTOOLS_MESSAGE_OBSERVER_H_
#define CEF_INCLUDE_CEF_DEVTOOLS_MESSAGE_OBSERVER_H_

#include <cstddef>

#include "include/cef_base.h"

class CefBrowser;

// Registered with CefBrowserHost::AddDevToolsMessageObserver. Every method runs on the UI thread;
// the texts are UTF-8 JSON valid only during the call.
class CefDevToolsMessageObserver : public virtual CefBaseRefCounted {
 public:
  // Every message: a method result ({"id":..,"result":{..}} or {"id":..,"error":{..}}) or an event
  // ({"method":..,"params":{..}}). True: handled, the two methods below are not called for it.
  virtual bool OnDevToolsMessage(CefRefPtr<CefBrowser> browser,
                                 const void* message,
                                 size_t message_size) {
    return false;
  }
  // The result of the method call `message_id`: its "result" dictionary when `success`, else its
  // "error" dictionary ("code" and "message").
  virtual void OnDevToolsMethodResult(CefRefPtr<CefBrowser> browser,
                                      int message_id,
                                      bool success,
                                      const void* result,
                                      size_t result_size) {}
  // An event of a domain the client enabled: its "method" and its "params" dictionary.
  virtual void OnDevToolsEvent(CefRefPtr<CefBrowser> browser,
                               const CefString& method,
                               const void* params,
                               size_t params_size) {}
  // The agent attached (at the first message), or detached: results still pending are not
  // delivered and the enabled domains are forgotten.
  virtual void OnDevToolsAgentAttached(CefRefPtr<CefBrowser> browser) {}
  virtual void OnDevToolsAgentDetached(CefRefPtr<CefBrowser> browser) {}
};

#endif  // CEF_INCLUDE_CEF_DEVTOOLS_MESSAGE_OBSERVER_H_
