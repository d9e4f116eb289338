// The CEF client of one windowless browser.
#ifndef TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_
#define TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_

#include <mutex>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_render_handler.h"

namespace tavrel {

// Thread safety: CEF callbacks run on the UI thread; the host operations may be called from any one
// host thread at the same time. `browser` is published on the UI thread and cleared on the host
// thread, so every access to it goes through `browserLock`; CEF is never called with the lock held.
class BrowserClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  // `renderHandler` is held for the client's whole life and handed to CEF from GetRenderHandler.
  explicit BrowserClient(CefRefPtr<CefRenderHandler> renderHandler);
  ~BrowserClient() override;

  BrowserClient(const BrowserClient&) = delete;
  BrowserClient& operator=(const BrowserClient&) = delete;

  // CefClient methods:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return renderHandler; }

  // CefLifeSpanHandler methods (UI thread):
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler methods (UI thread):
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // Host operations (any thread). Without a browser each does nothing beyond its trace line.
  bool isReady();
  void loadURL(const CefString& url);
  void reload(bool ignoreCache);
  void sendMouseClickEvent(int x, int y, bool mouseUp, int clickCount);
  void sendMouseMoveEvent(int x, int y, bool mouseLeave);
  void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);
  // The event goes to CEF as given; CEF copies it before this returns.
  void sendKeyEvent(const CefKeyEvent& event);
  // Gives the browser the keyboard focus (true) or takes it away.
  void setFocus(bool focus);
  void wasResized();
  // Force-closes the browser and forgets it.
  void closeBrowser();

 private:
  CefRefPtr<CefBrowser> currentBrowser();

  const CefRefPtr<CefRenderHandler> renderHandler;
  // Guarded by `browserLock`.
  CefRefPtr<CefBrowser> browser;
  std::mutex browserLock;

  IMPLEMENT_REFCOUNTING(BrowserClient);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_
