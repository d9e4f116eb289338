#include "BrowserClient.h"

#include "include/base/cef_logging.h"

namespace tavrel {

BrowserClient::BrowserClient(CefRefPtr<CefRenderHandler> renderHandler)
    : renderHandler(renderHandler) {}

BrowserClient::~BrowserClient() {
  VLOG(1) << "destroying BrowserClient";
}

CefRefPtr<CefBrowser> BrowserClient::currentBrowser() {
  std::lock_guard<std::mutex> lock(browserLock);
  return browser;
}

void BrowserClient::OnAfterCreated(CefRefPtr<CefBrowser> created) {
  CefRefPtr<CefBrowser> kept;
  {
    std::lock_guard<std::mutex> lock(browserLock);
    if (!browser)
      browser = created;
    kept = browser;
  }
  LOG(INFO) << "browser created: " << kept->GetIdentifier();
  kept->GetHost()->WasResized();
}

void BrowserClient::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) {
  LOG(INFO) << "OnLoadingStateChange, isLoading = " << (isLoading ? "1" : "0");
}

void BrowserClient::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, TransitionType) {
  LOG(INFO) << "OnLoadStart";
}

void BrowserClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int httpStatusCode) {
  LOG(INFO) << "OnLoadEnd, httpStatusCode = " << httpStatusCode;
}

void BrowserClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode,
                                const CefString& errorText, const CefString&) {
  LOG(INFO) << "OnLoadError: " << errorText.ToString();
}

bool BrowserClient::isReady() {
  return currentBrowser() != nullptr;
}

void BrowserClient::loadURL(const CefString& url) {
  VLOG(1) << "navigating to new page: " << url.ToString();
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetMainFrame()->LoadURL(url);
}

void BrowserClient::reload(bool ignoreCache) {
  VLOG(1) << "reloading current browser page";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  if (ignoreCache) {
    VLOG(1) << "reload ignores cache";
    b->ReloadIgnoreCache();
  } else {
    b->Reload();
  }
}

void BrowserClient::sendMouseClickEvent(int x, int y, bool mouseUp, int clickCount) {
  VLOG(1) << "sendMouseClickEvent";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = EVENTFLAG_LEFT_MOUSE_BUTTON;
  b->GetHost()->SendMouseClickEvent(event, MBT_LEFT, mouseUp, clickCount);
}

void BrowserClient::sendMouseMoveEvent(int x, int y, bool mouseLeave) {
  VLOG(1) << "sendMouseMoveEvent";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = 0;
  b->GetHost()->SendMouseMoveEvent(event, mouseLeave);
}

void BrowserClient::sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
  VLOG(1) << "sendMouseWheelEvent";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = 0;
  b->GetHost()->SendMouseWheelEvent(event, deltaX, deltaY);
}

void BrowserClient::sendKeyEvent(const CefKeyEvent& event) {
  VLOG(1) << "sendKeyEvent";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->SendKeyEvent(event);
}

void BrowserClient::setFocus(bool focus) {
  VLOG(1) << "setFocus";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->SetFocus(focus);
}

void BrowserClient::wasResized() {
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->WasResized();
}

void BrowserClient::closeBrowser() {
  CefRefPtr<CefBrowser> b;
  {
    std::lock_guard<std::mutex> lock(browserLock);
    b.swap(browser);
  }
  if (b)
    b->GetHost()->CloseBrowser(true);
}

}  // namespace tavrel
