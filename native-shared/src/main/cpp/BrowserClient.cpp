/*
 * Ties one windowless CEF browser to a host. CEF's UI-thread callbacks are logged and, when an
 * events sink exists, forwarded to it; callbacks that name a frame forward only the main frame's
 * events. Host operations may run on other threads: each copies the browser under browserLock and
 * calls CEF after releasing it. Questions filed with ask live in the shared question table. A
 * main-frame navigation withdraws the permission, login and certificate questions, and the
 * browser's close withdraws every open one. Mouse calls track pressed buttons in heldButtonFlags
 * and add them to each event sent.
 */
#include "BrowserClient.h"

#include <utility>

#include "PageText.h"
#include "QueryHandler.h"
#include "PopupCompositor.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Load events of subframes are logged but not handed on: the host hears about its page.
bool isMainFrame(const CefRefPtr<CefFrame>& frame) {
  // A null frame counts as the main frame, so events that arrive without one are still handed on.
  return !frame || frame->IsMain();
}

}  // namespace

// Members initialize in declaration order, and renderHandler comes before events, so the
// PopupCompositor gets the still-unmoved parameter. QueryHandler then reads the member, because
// the parameter is empty by then. A null renderHandler stays null, and GetRenderHandler returns
// null.
BrowserClient::BrowserClient(CefRefPtr<CefRenderHandler> renderHandler,
                             std::shared_ptr<BrowserEvents> events)
    : renderHandler(renderHandler ? new PopupCompositor(renderHandler, events) : nullptr),
      events(std::move(events)),
      messageRouter(CefMessageRouterBrowserSide::Create(CefMessageRouterConfig())),
      queryHandler(new QueryHandler(*this, this->events)) {
  // false appends the handler after any already registered with the router.
  messageRouter->AddHandler(queryHandler.get(), false);
  if (this->events) {
    // Both share questionTable with the client, so OnBeforeClose's withdrawAll also reaches the
    // questions they filed.
    fileQuestions = new FileQuestions(questionTable, this->events);
    trustQuestions = new TrustQuestions(questionTable, this->events);
  }
}

BrowserClient::~BrowserClient() {
  VLOG(1) << "destroying BrowserClient";
  // Runs before the members are destroyed, so the router never keeps the raw pointer of the
  // QueryHandler that is deleted with them.
  messageRouter->RemoveHandler(queryHandler.get());
}

// Returns a counted reference, so callers keep the browser alive while using it outside the lock,
// even if closeBrowser clears the member meanwhile.
CefRefPtr<CefBrowser> BrowserClient::currentBrowser() {
  std::lock_guard<std::mutex> lock(browserLock);
  return browser;
}

// Only the first browser is kept; a later creation while one is held leaves it in place. After
// closeBrowser cleared the member, the next creation is adopted. The log, resize and settings
// below act on the kept browser.
void BrowserClient::OnAfterCreated(CefRefPtr<CefBrowser> created) {
  CefRefPtr<CefBrowser> kept;
  {
    std::lock_guard<std::mutex> lock(browserLock);
    if (!browser)
      browser = created;
    kept = browser;
  }
  LOG(INFO) << "browser created: " << kept->GetIdentifier();
  // Makes CEF read the view size from the render handler now that the browser exists.
  kept->GetHost()->WasResized();
  // A zoom set before the browser existed (a set racing with this one is applied twice).
  if (zoom.load() != 0.0)
    kept->GetHost()->SetZoomLevel(zoom.load());
  // Applies the hidden state, frame rate and mute set before the browser existed.
  applyIdleState(kept);
  if (events)
    events->onAfterCreated();
}

// The router cancels the closing browser's queries. Held buttons are cleared because no release
// can follow. Each withdrawn question is reported before onBeforeClose, so the sink hears the
// withdrawals first.
void BrowserClient::OnBeforeClose(CefRefPtr<CefBrowser> closing) {
  messageRouter->OnBeforeClose(closing);
  devTools->browserClosed();
  heldButtonFlags = 0;
  for (uint64_t id : pendingQuestions.withdrawAll()) {
    if (events)
      events->onQuestionWithdrawn(id);
  }
  if (events)
    events->onBeforeClose();
}

// The returned id is the one later reported through onQuestionWithdrawn if the question is
// withdrawn.
uint64_t BrowserClient::ask(QuestionKind kind, PendingQuestions::AnswerFunction answer,
                            PendingQuestions::WithdrawFunction withdraw, bool persistent) {
  return pendingQuestions.add(kind, std::move(answer), std::move(withdraw), persistent);
}

// Without a sink the questions are still withdrawn, just not reported. A kind with no open
// questions reports nothing.
void BrowserClient::withdrawQuestions(QuestionKind kind) {
  for (uint64_t id : pendingQuestions.withdrawKind(kind)) {
    if (events)
      events->onQuestionWithdrawn(id);
  }
}

bool BrowserClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefProcessId sourceProcess,
                                             CefRefPtr<CefProcessMessage> message) {
  return messageRouter->OnProcessMessageReceived(browser, frame, sourceProcess, message);
}

// Returning false lets the navigation go on. The router cancels the frame's pending queries, and a
// subframe navigation withdraws no questions.
bool BrowserClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest>, bool, bool) {
  messageRouter->OnBeforeBrowse(browser, frame);
  // The old document's permission, login and certificate questions went with it.
  if (isMainFrame(frame)) {
    withdrawQuestions(QuestionKind::kPermission);
    withdrawQuestions(QuestionKind::kAuth);
    withdrawQuestions(QuestionKind::kCertificate);
  }
  return false;
}

// Without a sink, false makes CEF cancel the login. Otherwise the fields are copied into an
// AuthRequest and TrustQuestions decides, keeping the callback for the answer.
bool BrowserClient::GetAuthCredentials(CefRefPtr<CefBrowser>, const CefString& originUrl,
                                       bool isProxy, const CefString& host, int port,
                                       const CefString& realm, const CefString& scheme,
                                       CefRefPtr<CefAuthCallback> callback) {
  if (!trustQuestions)
    return false;
  AuthRequest request;
  request.originUrl = originUrl;
  request.isProxy = isProxy;
  request.host = host;
  request.port = port;
  request.realm = realm;
  request.scheme = scheme;
  return trustQuestions->getAuthCredentials(request, callback);
}

// Without a sink, false makes CEF refuse the certificate.
bool BrowserClient::OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t certError,
                                       const CefString& requestUrl, CefRefPtr<CefSSLInfo> sslInfo,
                                       CefRefPtr<CefCallback> callback) {
  if (!trustQuestions)
    return false;
  return trustQuestions->onCertificateError(certError, requestUrl, sslInfo, callback);
}

// Queries from the dead renderer can no longer be answered, so the router cancels them.
void BrowserClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus,
                                              int, const CefString&) {
  messageRouter->OnRenderProcessTerminated(browser);
}

void BrowserClient::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  if (events && isMainFrame(frame))
    events->onAddressChange(pageTextForEvent(url));
}

void BrowserClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  if (events)
    events->onTitleChange(pageTextForEvent(title));
}

// Without a sink, false leaves the cursor to CEF.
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
  LOG(INFO) << "OnLoadError: " << pageTextForLog(errorText);
  if (events && isMainFrame(frame))
    events->onLoadError(errorCode, pageTextForEvent(errorText), pageTextForEvent(failedUrl));
}

// True from OnAfterCreated until closeBrowser takes the browser away.
bool BrowserClient::isReady() {
  return currentBrowser() != nullptr;
}

void BrowserClient::loadURL(const CefString& url) {
  VLOG(1) << "navigating to new page: " << pageTextForLog(url);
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

// The short overloads send no modifiers. This one clicks the left button.
void BrowserClient::sendMouseClickEvent(int x, int y, bool mouseUp, int clickCount) {
  sendMouseClickEvent(x, y, MBT_LEFT, mouseUp, clickCount, 0);
}

void BrowserClient::sendMouseMoveEvent(int x, int y, bool mouseLeave) {
  sendMouseMoveEvent(x, y, mouseLeave, 0);
}

void BrowserClient::sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
  sendMouseWheelEvent(x, y, deltaX, deltaY, 0);
}

// The held-button flag of `button`.
static uint32_t buttonFlag(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return EVENTFLAG_LEFT_MOUSE_BUTTON;
    case MBT_MIDDLE:
      return EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    case MBT_RIGHT:
      return EVENTFLAG_RIGHT_MOUSE_BUTTON;
  }
  return 0;
}

void BrowserClient::sendMouseClickEvent(int x, int y, cef_mouse_button_type_t button,
                                        bool mouseUp, int clickCount, uint32_t modifiers) {
  VLOG(1) << "sendMouseClickEvent";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  // fetch_or and fetch_and return the bits held before the change. For example, with left held and
  // right pressed, held is LEFT, the stored bits become LEFT|RIGHT, and the event carries
  // LEFT|RIGHT. Releasing right then returns LEFT|RIGHT, stores LEFT, and the release still
  // carries RIGHT through `flag`.
  const uint32_t flag = buttonFlag(button);
  // The buttons held before this click, and the clicked one on its press and its release alike.
  const uint32_t held =
      mouseUp ? heldButtonFlags.fetch_and(~flag) : heldButtonFlags.fetch_or(flag);
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = modifiers | held | flag;
  b->GetHost()->SendMouseClickEvent(event, button, mouseUp, clickCount);
}

void BrowserClient::sendMouseMoveEvent(int x, int y, bool mouseLeave, uint32_t modifiers) {
  VLOG(1) << "sendMouseMoveEvent";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  // A mouse that left the view can no longer tell its releases: nothing counts as held after.
  const uint32_t held = mouseLeave ? (heldButtonFlags.exchange(0), 0u) : heldButtonFlags.load();
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = modifiers | held;
  b->GetHost()->SendMouseMoveEvent(event, mouseLeave);
}

void BrowserClient::sendMouseWheelEvent(int x, int y, int deltaX, int deltaY,
                                        uint32_t modifiers) {
  VLOG(1) << "sendMouseWheelEvent";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  // Wheel events report the held buttons but never change them.
  event.modifiers = modifiers | heldButtonFlags.load();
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

// Swapping under the lock takes the browser out, so later host calls find none. The CEF call
// happens after the lock is released. true forces the close, so the page cannot cancel it.
void BrowserClient::closeBrowser() {
  CefRefPtr<CefBrowser> b;
  {
    std::lock_guard<std::mutex> lock(browserLock);
    b.swap(browser);
  }
  // No release will arrive for buttons held at close.
  heldButtonFlags = 0;
  if (b)
    b->GetHost()->CloseBrowser(true);
}

void BrowserClient::imeSetComposition(const CefString& text,
                                      const std::vector<CefCompositionUnderline>& underlines,
                                      const CefRange& replacementRange,
                                      const CefRange& selectionRange) {
  VLOG(1) << "imeSetComposition";
  // Changes the focused element's composition text; the range arguments go to CEF unchanged.
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeSetComposition(text, underlines, replacementRange, selectionRange);
}

void BrowserClient::imeCommitText(const CefString& text,
                                  const CefRange& replacementRange,
                                  int relativeCursorPos) {
  VLOG(1) << "imeCommitText";
  // Commits text in place of the composition.
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeCommitText(text, replacementRange, relativeCursorPos);
}

void BrowserClient::imeFinishComposingText(bool keepSelection) {
  VLOG(1) << "imeFinishComposingText";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeFinishComposingText(keepSelection);
}

// Drops the composition without committing it.
void BrowserClient::imeCancelComposition() {
  VLOG(1) << "imeCancelComposition";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->ImeCancelComposition();
}

}  // namespace tavrel
