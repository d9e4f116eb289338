/*
 * Implements the windowless browser. CEF calls, from any thread, become UI tasks through
 * postToView. Such a task reaches the engine view only while the browser is open and has a view.
 * The engine view answers on the UI thread through the ViewHost methods, which look up the
 * client's render, load, display or request handler through client() on each call. attachView
 * hands a new view the stored frame rate, visibility and mute before it navigates. closeNow ends
 * the browser: it closes the view, tells the life-span handler, drops the client and leaves the
 * registry.
 */
#include "browser/BrowserImpl.h"

#include <cmath>
#include <string>
#include <utility>

#include "Runtime.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

BrowserImpl::BrowserImpl(int identifier, CefRefPtr<CefClient> client)
    : identifier(identifier), clientRef(client) {}

BrowserImpl::~BrowserImpl() = default;

// Any tasks posted before this point found no view and were dropped; only a set frame rate (above
// 0), a hidden state and a mute are pushed to the new view.
void BrowserImpl::attachView(std::unique_ptr<EngineView> newView, const std::string& initialUrl,
                             bool navigate) {
  view = std::move(newView);
  if (view) {
    if (frameRate.load() > 0)
      view->setFrameRate(frameRate.load());
    // viewHidden starts from the any-thread flag because WasHidden's posted tasks compare against
    // it, and paint drops frames while it is set.
    viewHidden = hidden.load();
    if (viewHidden)
      view->setHidden(true);
    if (audioMuted.load())
      view->setAudioMuted(true);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The URL is stored even for a null view or a closed browser, so currentUrl answers initialUrl
    // from here on.
    url = initialUrl;
  }
  // navigate is false for a popup's page, which loads the URL itself.
  if (view && !closed && navigate)
    view->navigate(initialUrl);
}

void BrowserImpl::closeNow() {
  // exchange sets closed and returns the old value, so only the first call goes on; from here
  // postToView posts nothing, and tasks already queued see closed and skip their action.
  if (closed.exchange(true))
    return;
  // The page goes first so that nothing reaches the client after OnBeforeClose.
  if (view) {
    view->close();
    view.reset();
  }
  // Cleared so that IsLoading answers false for a closed browser.
  loading = false;
  // The view cancelled its downloads as it closed; their controls do nothing any more.
  downloads.clear();
  dismissPermissionPrompts();
  devToolsObservers.clear();
  // This local reference keeps the client alive for OnBeforeClose after clientRef is cleared
  // below, and lets the handler run without the mutex held.
  CefRefPtr<CefClient> c = client();
  if (c) {
    if (CefRefPtr<CefLifeSpanHandler> lifeSpan = c->GetLifeSpanHandler())
      lifeSpan->OnBeforeClose(this);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // After this, client() and every handler getter return null, so later ViewHost callbacks reach
    // no handler.
    clientRef = nullptr;
  }
  c = nullptr;
  // This drops the registry's reference; posted tasks and frames that still hold the browser keep
  // it alive until they end.
  unregisterBrowser(identifier);
}

void BrowserImpl::loadUrl(const std::string& newUrl) {
  CefRefPtr<BrowserImpl> self(this);
  // The URL is stored inside the task, so currentUrl changes only when the navigation reaches the
  // view, in order with other posted calls; if the browser closes first, the URL stays as it was.
  postToView([self, newUrl](EngineView& page) {
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->url = newUrl;
    }
    page.navigate(newUrl);
  });
}

std::string BrowserImpl::currentUrl() {
  std::lock_guard<std::mutex> lock(mutex);
  return url;
}

void BrowserImpl::executeJavaScript(const std::string& code,
                                    const std::string& scriptUrl,
                                    int startLine) {
  postToView([code, scriptUrl, startLine](EngineView& page) {
    page.executeJavaScript(code, scriptUrl, startLine);
  });
}

bool BrowserImpl::IsValid() {
  // False from the moment closeNow begins.
  return !closed;
}

void BrowserImpl::Reload() {
  postToView([](EngineView& page) { page.reload(false); });
}

void BrowserImpl::ReloadIgnoreCache() {
  postToView([](EngineView& page) { page.reload(true); });
}

void BrowserImpl::GoBack() {
  postToView([](EngineView& page) { page.goBack(); });
}

void BrowserImpl::GoForward() {
  postToView([](EngineView& page) { page.goForward(); });
}

void BrowserImpl::StopLoad() {
  postToView([](EngineView& page) { page.stopLoad(); });
}

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
  // A null `that` gives false; otherwise browsers are compared by identifier only.
  return that && that->GetIdentifier() == identifier;
}

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
  // A fresh frame object each time: the frame holds its browser, so keeping one here would make a
  // reference cycle.
  return new FrameImpl(this);
}

void BrowserImpl::CloseBrowser(bool) {
  // Nothing can veto the close of a windowless browser here (no unload handlers run), so a forced
  // and an unforced close are the same.
  if (closed)
    return;
  CefRefPtr<BrowserImpl> self(this);
  // The close runs as a UI task, so calls posted before it still reach the view; if two closes are
  // queued, the second closeNow returns at once.
  postUiTask([self] { self->closeNow(); });
}

CefRefPtr<CefClient> BrowserImpl::GetClient() {
  return client();
}

void BrowserImpl::SetFocus(bool focus) {
  postToView([focus](EngineView& page) { page.setFocus(focus); });
}

void BrowserImpl::WasResized() {
  postToView([](EngineView& page) { page.resized(); });
}

void BrowserImpl::Invalidate(PaintElementType) {
  // The engines repaint the view and an open popup together.
  postToView([](EngineView& page) { page.invalidate(); });
}

void BrowserImpl::SendKeyEvent(const CefKeyEvent& event) {
  // Copied: the caller's event is gone by the time the task runs.
  const CefKeyEvent copy = event;
  postToView([copy](EngineView& page) { page.keyEvent(copy); });
}

void BrowserImpl::SendMouseClickEvent(const CefMouseEvent& event,
                                      MouseButtonType type,
                                      bool mouseUp,
                                      int clickCount) {
  // Only position and modifiers are captured by value; the caller's event need not outlive the
  // call.
  const int x = event.x;
  const int y = event.y;
  const uint32_t modifiers = event.modifiers;
  postToView(
      [=](EngineView& page) { page.mouseClick(x, y, modifiers, type, mouseUp, clickCount); });
}

void BrowserImpl::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {
  const int x = event.x;
  const int y = event.y;
  const uint32_t modifiers = event.modifiers;
  postToView([=](EngineView& page) { page.mouseMove(x, y, modifiers, mouseLeave); });
}

void BrowserImpl::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
  const int x = event.x;
  const int y = event.y;
  const uint32_t modifiers = event.modifiers;
  postToView([=](EngineView& page) { page.mouseWheel(x, y, modifiers, deltaX, deltaY); });
}

void BrowserImpl::ImeSetComposition(const CefString& text,
                                    const std::vector<CefCompositionUnderline>&,
                                    const CefRange& replacement_range,
                                    const CefRange& selection_range) {
  // Underlines are the engine's own: Chromium underlines a composition itself.
  const std::string utf8 = text.ToString();
  // replaces is true when the range is not CefRange::InvalidRange(); its bounds are passed along
  // either way.
  const bool replaces = replacement_range != CefRange::InvalidRange();
  const uint32_t from = selection_range.from, to = selection_range.to;
  const uint32_t replaceFrom = replacement_range.from, replaceTo = replacement_range.to;
  postToView([=](EngineView& page) {
    page.imeSetComposition(utf8, from, to, replaces, replaceFrom, replaceTo);
  });
}

// Only the text reaches the page; the replacement range and cursor position are ignored.
void BrowserImpl::ImeCommitText(const CefString& text, const CefRange&, int) {
  const std::string utf8 = text.ToString();
  postToView([utf8](EngineView& page) { page.imeCommitText(utf8); });
}

void BrowserImpl::ImeFinishComposingText(bool keep_selection) {
  postToView([keep_selection](EngineView& page) { page.imeFinishComposingText(keep_selection); });
}

void BrowserImpl::ImeCancelComposition() {
  postToView([](EngineView& page) { page.imeCancelComposition(); });
}

CefRect BrowserImpl::viewRect() {
  // CefRect starts zeroed; without a render handler, or one that leaves it untouched, the checks
  // below give a 1x1 rect at (0,0), and a reported 0x300 becomes 1x300.
  CefRect rect;
  if (CefRefPtr<CefRenderHandler> handler = renderHandler())
    handler->GetViewRect(this, rect);
  // A view is never empty.
  if (rect.width < 1)
    rect.width = 1;
  if (rect.height < 1)
    rect.height = 1;
  return rect;
}

CefScreenInfo BrowserImpl::screenInfo() {
  CefScreenInfo info;
  CefRefPtr<CefRenderHandler> handler = renderHandler();
  // A handler that answers false may have filled part of info; it is thrown away for defaults.
  if (!handler || !handler->GetScreenInfo(this, info))
    info = CefScreenInfo();
  // The negated comparison also catches NaN; 0, -2 or infinity become 1.0, while 2.0 is kept.
  if (!(info.device_scale_factor > 0) || !std::isfinite(info.device_scale_factor))
    info.device_scale_factor = 1.0f;
  return info;
}

bool BrowserImpl::rootScreenRect(CefRect& rect) {
  CefRefPtr<CefRenderHandler> handler = renderHandler();
  // False without a handler; the caller must then not use rect.
  return handler && handler->GetRootScreenRect(this, rect);
}

bool BrowserImpl::screenPoint(int viewX, int viewY, int& screenX, int& screenY) {
  CefRefPtr<CefRenderHandler> handler = renderHandler();
  return handler && handler->GetScreenPoint(this, viewX, viewY, screenX, screenY);
}

void BrowserImpl::paint(const void* bgra, int width, int height) {
  // Frames that arrive after WasHidden's task ran are dropped; those between the WasHidden call
  // and its task still paint.
  if (viewHidden)
    return;
  if (CefRefPtr<CefRenderHandler> handler = renderHandler()) {
    // The whole frame is one dirty rect: an 800x600 frame gives (0,0,800,600).
    const CefRenderHandler::RectList dirty{CefRect(0, 0, width, height)};
    handler->OnPaint(this, PET_VIEW, dirty, bgra, width, height);
  }
}

void BrowserImpl::paintChanged(const void* bgra,
                               int width,
                               int height,
                               const std::vector<CefRect>& dirty) {
  if (viewHidden)
    return;
  // An empty dirty list is taken as a whole-frame repaint.
  if (dirty.empty()) {
    paint(bgra, width, height);
    return;
  }
  if (CefRefPtr<CefRenderHandler> handler = renderHandler())
    handler->OnPaint(this, PET_VIEW, dirty, bgra, width, height);
}

void BrowserImpl::loadingStateChange(bool isLoading) {
  loading = isLoading;
  // The history flags are read from the view here and cached for CanGoBack and CanGoForward on
  // other threads; without a view both are false.
  const bool back = view && view->canGoBack();
  const bool forward = view && view->canGoForward();
  canGoBack = back;
  canGoForward = forward;
  if (CefRefPtr<CefLoadHandler> handler = loadHandler())
    handler->OnLoadingStateChange(this, isLoading, back, forward);
}

void BrowserImpl::loadStart(cef_transition_type_t transition) {
  // A new document: the old one's prompts are gone, and the request handler hears of it first
  // (its answer cannot cancel here).
  dismissPermissionPrompts();
  if (CefRefPtr<CefRequestHandler> requests = requestHandler()) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    // The view's own URL is used when there is a view; otherwise the last stored one.
    request->SetURL(CefString(view ? view->url() : currentUrl()));
    requests->OnBeforeBrowse(this, GetMainFrame(), request, false, false);
  }
  if (CefRefPtr<CefLoadHandler> handler = loadHandler())
    handler->OnLoadStart(this, GetMainFrame(), transition);
}

void BrowserImpl::loadEnd(int httpStatusCode) {
  if (CefRefPtr<CefLoadHandler> handler = loadHandler())
    handler->OnLoadEnd(this, GetMainFrame(), httpStatusCode);
}

void BrowserImpl::loadError(cef_errorcode_t code,
                            const std::string& errorText,
                            const std::string& failedUrl) {
  if (CefRefPtr<CefLoadHandler> handler = loadHandler())
    handler->OnLoadError(this, GetMainFrame(), code, CefString(errorText), CefString(failedUrl));
}

void BrowserImpl::addressChange(const std::string& newUrl) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The URL is updated before the handler runs, so GetURL inside OnAddressChange already answers
    // the new address.
    url = newUrl;
  }
  if (CefRefPtr<CefDisplayHandler> handler = displayHandler())
    handler->OnAddressChange(this, GetMainFrame(), CefString(newUrl));
}

void BrowserImpl::titleChange(const std::string& title) {
  if (CefRefPtr<CefDisplayHandler> handler = displayHandler())
    handler->OnTitleChange(this, CefString(title));
}

void BrowserImpl::cursorChange(cef_cursor_type_t type) {
  // Windowless browsers have no platform cursor of their own: the client shows the type.
  if (CefRefPtr<CefDisplayHandler> handler = displayHandler())
    handler->OnCursorChange(this, CefCursorHandle(), type, CefCursorInfo());
}

void BrowserImpl::popupShow(bool show) {
  if (CefRefPtr<CefRenderHandler> handler = renderHandler())
    handler->OnPopupShow(this, show);
}

void BrowserImpl::popupSize(const CefRect& rect) {
  if (CefRefPtr<CefRenderHandler> handler = renderHandler())
    handler->OnPopupSize(this, rect);
}

void BrowserImpl::imeCompositionRangeChanged(uint32_t from,
                                             uint32_t to,
                                             const std::vector<CefRect>& characterBounds) {
  if (CefRefPtr<CefRenderHandler> handler = renderHandler())
    handler->OnImeCompositionRangeChanged(this, CefRange(from, to), characterBounds);
}

void BrowserImpl::paintPopup(const void* bgra, int width, int height) {
  if (viewHidden)
    return;
  if (CefRefPtr<CefRenderHandler> handler = renderHandler()) {
    const CefRenderHandler::RectList dirty{CefRect(0, 0, width, height)};
    handler->OnPaint(this, PET_POPUP, dirty, bgra, width, height);
  }
}

void BrowserImpl::postToView(std::function<void(EngineView&)> action) {
  // This check only saves a post; the task checks again, since a close or a missing view may come
  // between posting and running.
  if (closed)
    return;
  CefRefPtr<BrowserImpl> self(this);
  postUiTask([self, action = std::move(action)] {
    if (!self->closed && self->view)
      action(*self->view);
  });
}

// A counted copy is returned so callers keep the client after the lock is released; null once
// closed.
CefRefPtr<CefClient> BrowserImpl::client() {
  std::lock_guard<std::mutex> lock(mutex);
  return clientRef;
}

CefRefPtr<CefRenderHandler> BrowserImpl::renderHandler() {
  CefRefPtr<CefClient> c = client();
  // The handler is asked of the client on each call rather than cached.
  return c ? c->GetRenderHandler() : nullptr;
}

CefRefPtr<CefLoadHandler> BrowserImpl::loadHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetLoadHandler() : nullptr;
}

CefRefPtr<CefDisplayHandler> BrowserImpl::displayHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetDisplayHandler() : nullptr;
}

CefRefPtr<CefRequestHandler> BrowserImpl::requestHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetRequestHandler() : nullptr;
}

void BrowserImpl::messageFromPage(CefRefPtr<CefProcessMessage> message) {
  // Messages from the page reach the client as from PID_RENDERER on the main frame.
  if (CefRefPtr<CefClient> c = client())
    c->OnProcessMessageReceived(this, GetMainFrame(), PID_RENDERER, message);
}

void BrowserImpl::renderProcessTerminated() {
  if (CefRefPtr<CefRequestHandler> requests = requestHandler())
    requests->OnRenderProcessTerminated(this, TS_PROCESS_CRASHED, -1, CefString("the page crashed"));
}

void BrowserImpl::sendToPage(CefRefPtr<CefProcessMessage> message) {
  postToView([message](EngineView& page) { page.messageToPage(message); });
}

CefString FrameImpl::GetIdentifier() {
  // A browser with identifier 7 gives the frame identifier "7-main".
  return CefString(std::to_string(browser->GetIdentifier()) + "-main");
}

}  // namespace cefstandin
