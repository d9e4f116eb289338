#include "BrowserClient.h"

#include <utility>

#include "PopupCompositor.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Load events of subframes are logged but not handed on: the host hears about its page.
bool isMainFrame(const CefRefPtr<CefFrame>& frame) {
  return !frame || frame->IsMain();
}

}  // namespace

BrowserClient::BrowserClient(CefRefPtr<CefRenderHandler> renderHandler,
                             std::shared_ptr<BrowserEvents> events)
    : renderHandler(renderHandler ? new PopupCompositor(renderHandler, events) : nullptr),
      events(std::move(events)) {}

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

void BrowserClient::OnBeforeClose(CefRefPtr<CefBrowser>) {
  for (uint64_t id : pendingQuestions.withdrawAll()) {
    if (events)
      events->onQuestionWithdrawn(id);
  }
}

uint64_t BrowserClient::ask(QuestionKind kind, PendingQuestions::AnswerFunction answer,
                            PendingQuestions::WithdrawFunction withdraw, bool persistent) {
  return pendingQuestions.add(kind, std::move(answer), std::move(withdraw), persistent);
}

void BrowserClient::withdrawQuestions(QuestionKind kind) {
  for (uint64_t id : pendingQuestions.withdrawKind(kind)) {
    if (events)
      events->onQuestionWithdrawn(id);
  }
}

void BrowserClient::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  if (events && isMainFrame(frame))
    events->onAddressChange(url);
}

void BrowserClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  if (events)
    events->onTitleChange(title);
}

bool BrowserClient::OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle, cef_cursor_type_t type,
                                   const CefCursorInfo&) {
  if (!events)
    return false;
  events->onCursorChange(type);
  return true;
}

void BrowserClient::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool canGoBack,
                                         bool canGoForward) {
  LOG(INFO) << "OnLoadingStateChange, isLoading = " << (isLoading ? "1" : "0");
  if (events)
    events->onLoadingStateChange(isLoading, canGoBack, canGoForward);
}

void BrowserClient::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                TransitionType) {
  LOG(INFO) << "OnLoadStart";
  if (events && isMainFrame(frame))
    events->onLoadStart();
}

void BrowserClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                              int httpStatusCode) {
  LOG(INFO) << "OnLoadEnd, httpStatusCode = " << httpStatusCode;
  if (events && isMainFrame(frame))
    events->onLoadEnd(httpStatusCode);
}

void BrowserClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                ErrorCode errorCode, const CefString& errorText,
                                const CefString& failedUrl) {
  LOG(INFO) << "OnLoadError: " << errorText.ToString();
  if (events && isMainFrame(frame))
    events->onLoadError(errorCode, errorText, failedUrl);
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

void BrowserClient::goBack() {
  VLOG(1) << "goBack";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GoBack();
}

void BrowserClient::goForward() {
  VLOG(1) << "goForward";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GoForward();
}

void BrowserClient::stopLoad() {
  VLOG(1) << "stopLoad";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->StopLoad();
}

void BrowserClient::executeJavaScript(const CefString& code, const CefString& scriptUrl,
                                      int startLine) {
  VLOG(1) << "executeJavaScript";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetMainFrame()->ExecuteJavaScript(code, scriptUrl, startLine);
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

void BrowserClient::imeSetComposition(const CefString& text,
                                      const std::vector<CefCompositionUnderline>& underlines,
                                      const CefRange& replacementRange,
                                      const CefRange& selectionRange) {
  VLOG(1) << "imeSetComposition";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeSetComposition(text, underlines, replacementRange, selectionRange);
}

void BrowserClient::imeCommitText(const CefString& text,
                                  const CefRange& replacementRange,
                                  int relativeCursorPos) {
  VLOG(1) << "imeCommitText";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeCommitText(text, replacementRange, relativeCursorPos);
}

void BrowserClient::imeFinishComposingText(bool keepSelection) {
  VLOG(1) << "imeFinishComposingText";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeFinishComposingText(keepSelection);
}

void BrowserClient::imeCancelComposition() {
  VLOG(1) << "imeCancelComposition";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeCancelComposition();
}

}  // namespace tavrel
