// Routes asynchronous queries from a page's JavaScript to the browser process and their answers
// back, as CEF's wrapper library does:
//
//   var id = window.cefQuery({request: 'text', persistent: false,
//                             onSuccess: function(response) {},
//                             onFailure: function(error_code, error_message) {}});
//   window.cefQueryCancel(id);
//
// The renderer side defines the two functions in every script context and sends each query to the
// browser process as a process message; the browser side hands it to its handlers and carries
// their answers back. A query no handler takes fails at once with error code -1 and the message
// "The query has been canceled". A persistent query stays open for any number of successes until
// it fails or the page cancels it. The application forwards its client's OnProcessMessageReceived,
// OnBeforeBrowse, OnRenderProcessTerminated and OnBeforeClose to the browser side, and its render
// process handler's OnContextCreated, OnContextReleased and OnProcessMessageReceived to the
// renderer side.
//
// In this runtime the engines play the render process: they define the functions in their pages
// with the default names below and speak the same messages to the browser side, so the renderer
// side exists for applications' helpers but is not called by the runtime itself.
#ifndef CEF_INCLUDE_WRAPPER_CEF_MESSAGE_ROUTER_H_
#define CEF_INCLUDE_WRAPPER_CEF_MESSAGE_ROUTER_H_

#include <cstddef>
#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/internal/cef_export.h"

// The names shared by both sides. Both sides of one application must use the same values.
struct CefMessageRouterConfig {
  CefMessageRouterConfig()
      : js_query_function("cefQuery"),
        js_cancel_function("cefQueryCancel"),
        message_size_threshold(16384) {}

  // The window functions that send and cancel a query; their process messages are named after
  // them with "Msg" appended.
  CefString js_query_function;
  CefString js_cancel_function;
  // Kept for source compatibility: messages of any size travel the same way here.
  size_t message_size_threshold;
};

// The browser-process side. Methods may be called on any browser-process thread unless noted;
// handlers are called on the UI thread.
class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
 public:
  // One pending query. Success or Failure may be called on any thread; for a query that is not
  // persistent the first call completes it, for a persistent one only Failure does. Calls after
  // completion or cancellation are ignored.
  class Callback : public virtual CefBaseRefCounted {
   public:
    virtual void Success(const CefString& response) = 0;
    virtual void Failure(int error_code, const CefString& error_message) = 0;
  };

  // Handles queries. Not owned by the router: remove it before it goes.
  class Handler {
   public:
    typedef CefMessageRouterBrowserSide::Callback Callback;

    // A new query (UI thread). Return true to take it and answer through `callback` now or later;
    // false lets the next handler try. `query_id` is unique within the router.
    virtual bool OnQuery(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         int64_t query_id,
                         const CefString& request,
                         bool persistent,
                         CefRefPtr<Callback> callback) {
      return false;
    }
    // A query this handler took was canceled (the page canceled it, navigated, closed or its
    // render process ended) before it completed (UI thread). Its callback is dead from now on.
    virtual void OnQueryCanceled(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 int64_t query_id) {}

    virtual ~Handler() {}
  };

  CEF_EXPORT static CefRefPtr<CefMessageRouterBrowserSide> Create(
      const CefMessageRouterConfig& config);

  // Adds `handler` first or last; false when it is there already. UI thread.
  virtual bool AddHandler(Handler* handler, bool first) = 0;
  // Removes `handler` and cancels its pending queries; false when it was not there. UI thread.
  virtual bool RemoveHandler(Handler* handler) = 0;
  // Cancels the pending queries of `browser` (all browsers when null) taken by `handler` (any
  // handler when null); the page hears of each as a failure. UI thread.
  virtual void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;

  // Forwarded from the client (UI thread).
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
  // True when the message was the router's.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};

// The render-process side. All methods on the render process's main thread.
class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  CEF_EXPORT static CefRefPtr<CefMessageRouterRendererSide> Create(
      const CefMessageRouterConfig& config);

  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};

#endif  // CEF_INCLUDE_WRAPPER_CEF_MESSAGE_ROUTER_H_
