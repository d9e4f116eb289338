// What a page asks of the person in front of it (JavaScript dialogs, leave-page questions) and the
// windows it opens and closes: the browser hands each to its client's handlers and carries the
// answer back to the page.
#include <atomic>
#include <string>
#include <utility>

#include "Runtime.h"
#include "LogText.h"
#include "browser/BrowserImpl.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

// The callback of one dialog the client took. Thread safety: safe; Continue may come from any
// thread, once (`used`), and the answer reaches the page in a UI task, so a client that continues
// from inside OnJSDialog does not re-enter the engine.
class JSDialogCallbackImpl : public CefJSDialogCallback {
 public:
  JSDialogCallbackImpl(CefRefPtr<BrowserImpl> browser, ViewHost::DialogAnswer answer)
      : browser(std::move(browser)), answer(std::move(answer)) {}

  JSDialogCallbackImpl(const JSDialogCallbackImpl&) = delete;
  JSDialogCallbackImpl& operator=(const JSDialogCallbackImpl&) = delete;

  void Continue(bool success, const CefString& userInput) override {
    if (used.exchange(true)) {
      LOG(WARNING) << "JavaScript dialog continued twice; the second answer is ignored";
      return;
    }
    CefRefPtr<BrowserImpl> target = browser;
    ViewHost::DialogAnswer done = answer;
    const std::string input = userInput.ToString();
    postUiTask([target, done, success, input] {
      // A closed browser's page is gone: nothing left to answer.
      if (!target->IsValid())
        return;
      done(success, input);
      CefRefPtr<CefClient> client = target->GetClient();
      CefRefPtr<CefJSDialogHandler> handler = client ? client->GetJSDialogHandler() : nullptr;
      if (handler)
        handler->OnDialogClosed(target.get());
    });
  }

  // Takes the answer for the runtime's default; false when the client answered already.
  bool takeForDefault() { return !used.exchange(true); }

 private:
  const CefRefPtr<BrowserImpl> browser;
  const ViewHost::DialogAnswer answer;
  std::atomic<bool> used{false};

  IMPLEMENT_REFCOUNTING(JSDialogCallbackImpl);
};

const char* dialogTypeName(cef_jsdialog_type_t type) {
  switch (type) {
    case JSDIALOGTYPE_ALERT:
      return "alert";
    case JSDIALOGTYPE_CONFIRM:
      return "confirm";
    case JSDIALOGTYPE_PROMPT:
      return "prompt";
    case JSDIALOGTYPE_NUM_VALUES:
      break;
  }
  return "dialog";
}

}  // namespace

void BrowserImpl::jsDialog(cef_jsdialog_type_t type, const std::string& originUrl,
                           const std::string& message, const std::string& defaultPrompt,
                           DialogAnswer answer) {
  CefRefPtr<JSDialogCallbackImpl> callback = new JSDialogCallbackImpl(this, answer);
  if (CefRefPtr<CefJSDialogHandler> handler = jsDialogHandler()) {
    bool suppress = false;
    if (handler->OnJSDialog(this, CefString(originUrl), type, CefString(message),
                            CefString(defaultPrompt), callback.get(), suppress)) {
      return;
    }
  }
  // No window to show it in: an alert is acknowledged, a confirm or prompt cancelled.
  if (callback->takeForDefault()) {
    VLOG(1) << "JavaScript " << dialogTypeName(type) << " dismissed: " << logText(message);
    answer(type == JSDIALOGTYPE_ALERT, std::string());
  }
}

void BrowserImpl::beforeUnloadDialog(const std::string& message, bool isReload,
                                     DialogAnswer answer) {
  CefRefPtr<JSDialogCallbackImpl> callback = new JSDialogCallbackImpl(this, answer);
  if (CefRefPtr<CefJSDialogHandler> handler = jsDialogHandler()) {
    if (handler->OnBeforeUnloadDialog(this, CefString(message), isReload, callback.get()))
      return;
  }
  if (callback->takeForDefault())
    answer(true, std::string());
}

void BrowserImpl::resetDialogState() {
  if (CefRefPtr<CefJSDialogHandler> handler = jsDialogHandler())
    handler->OnResetDialogState(this);
}

bool BrowserImpl::popupRequested(const PopupRequest& request, PopupViewFactory adopt) {
  CefRefPtr<CefClient> opener = client();
  CefRefPtr<CefLifeSpanHandler> lifeSpan = lifeSpanHandler();
  if (!opener || !lifeSpan) {
    LOG(WARNING) << "popup " << logText(request.targetUrl) << " dropped: browser " << identifier
                 << " has no life-span handler (windowless browsers show no popups of their own)";
    return false;
  }
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> popupClient = opener;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extraInfo;
  bool noJavascriptAccess = false;
  // Popup ids name a pending popup to its opener's handler; unique in the process.
  static std::atomic<int> lastPopupId{0};
  const int popupId = ++lastPopupId;
  if (lifeSpan->OnBeforePopup(this, GetMainFrame(), popupId, CefString(request.targetUrl),
                              CefString(request.targetFrameName), request.disposition,
                              request.userGesture, request.features, windowInfo, popupClient,
                              settings, extraInfo, &noJavascriptAccess)) {
    return false;
  }
  if (!windowInfo.windowless_rendering_enabled || !popupClient) {
    LOG(WARNING) << "popup " << logText(request.targetUrl) << " dropped: only windowless browsers are "
                 << "supported, and the client made the popup no windowless browser";
    lifeSpan->OnBeforePopupAborted(this, popupId);
    return false;
  }
  if (!createPopupBrowser(popupClient, request.targetUrl, adopt)) {
    lifeSpan->OnBeforePopupAborted(this, popupId);
    return false;
  }
  return true;
}

void BrowserImpl::closeRequested() {
  if (closed)
    return;
  CefRefPtr<CefLifeSpanHandler> lifeSpan = lifeSpanHandler();
  if (lifeSpan && lifeSpan->DoClose(this))
    return;  // the client closes it when it is ready
  CloseBrowser(true);
}

CefRefPtr<CefJSDialogHandler> BrowserImpl::jsDialogHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetJSDialogHandler() : nullptr;
}

CefRefPtr<CefLifeSpanHandler> BrowserImpl::lifeSpanHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetLifeSpanHandler() : nullptr;
}

}  // namespace cefstandin
