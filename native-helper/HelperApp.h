// The application object of tavrel's sub-processes: in a render process it hands script contexts
// and the browser process's messages to CEF's message router, which defines window.cefQuery and
// window.cefQueryCancel in every page and carries their answers back.
#ifndef TAVREL_NATIVE_HELPER_HELPERAPP_H_
#define TAVREL_NATIVE_HELPER_HELPERAPP_H_

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/wrapper/cef_message_router.h"

namespace tavrel {

// Thread safety: CEF calls it on the render process's main thread only. The router uses CEF's
// default names, the same the browser process's router (BrowserClient) uses.
class HelperApp : public CefApp, public CefRenderProcessHandler {
 public:
  HelperApp() = default;
  HelperApp(const HelperApp&) = delete;
  HelperApp& operator=(const HelperApp&) = delete;

  // CefApp methods:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler methods (render process main thread):
  void OnWebKitInitialized() override {
    router = CefMessageRouterRendererSide::Create(CefMessageRouterConfig());
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    if (router)
      router->OnContextCreated(browser, frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    if (router)
      router->OnContextReleased(browser, frame, context);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override {
    return router && router->OnProcessMessageReceived(browser, frame, sourceProcess, message);
  }

 private:
  CefRefPtr<CefMessageRouterRendererSide> router;  // made once WebKit is up

  IMPLEMENT_REFCOUNTING(HelperApp);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_HELPER_HELPERAPP_H_
