// What a page asks of the person in front of it (JavaScript dialogs, leave-page questions) and the
// windows it opens and closes. Dialogs are questions of the client's PendingQuestions, answered
// later from any thread; a new window is decided at once, since CEF waits for the answer.
#include <string>

#include "BrowserClient.h"
#include "PageText.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

const char* dialogName(cef_jsdialog_type_t type) {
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

// What the runtime does with a dialog nobody answers.
const char* defaultOutcome(cef_jsdialog_type_t type) {
  return type == JSDIALOGTYPE_ALERT ? "acknowledged" : "cancelled";
}

}  // namespace

bool BrowserClient::OnJSDialog(CefRefPtr<CefBrowser>, const CefString& originUrl,
                               JSDialogType dialogType, const CefString& messageText,
                               const CefString& defaultPromptText,
                               CefRefPtr<CefJSDialogCallback> callback, bool&) {
  if (events) {
    // Filed before the host hears of it, so an answer given at once finds the question.
    const uint64_t id = ask(
        QuestionKind::kJSDialog,
        [callback](const QuestionAnswer& answer) {
          callback->Continue(answer.accept, CefString(answer.text));
        },
        nullptr);
    if (events->onJSDialog(id, dialogType, pageTextForEvent(originUrl),
                           pageTextForEvent(messageText), pageTextForEvent(defaultPromptText)))
      return true;
    pendingQuestions.withdraw(id);
  }
  LOG(INFO) << "JavaScript " << dialogName(dialogType)
            << " not answered by the application: " << defaultOutcome(dialogType);
  return false;
}

bool BrowserClient::OnBeforeUnloadDialog(CefRefPtr<CefBrowser>, const CefString& messageText,
                                         bool isReload, CefRefPtr<CefJSDialogCallback> callback) {
  if (events) {
    const uint64_t id = ask(
        QuestionKind::kBeforeUnload,
        [callback](const QuestionAnswer& answer) {
          callback->Continue(answer.accept, CefString());
        },
        nullptr);
    if (events->onBeforeUnloadDialog(id, pageTextForEvent(messageText), isReload))
      return true;
    pendingQuestions.withdraw(id);
  }
  LOG(INFO) << "leave-page question not answered by the application: the page is left";
  return false;
}

void BrowserClient::OnResetDialogState(CefRefPtr<CefBrowser>) {
  // The page moves on (or the browser closes): whatever it asked the person goes with it, menus
  // and file choosers as well as its dialogs.
  withdrawQuestions(QuestionKind::kJSDialog);
  withdrawQuestions(QuestionKind::kBeforeUnload);
  withdrawQuestions(QuestionKind::kContextMenu);
  withdrawQuestions(QuestionKind::kFileDialog);
}

bool BrowserClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int,
                                  const CefString& targetUrl, const CefString& targetFrameName,
                                  cef_window_open_disposition_t targetDisposition, bool userGesture,
                                  const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                  CefRefPtr<CefClient>& client, CefBrowserSettings&,
                                  CefRefPtr<CefDictionaryValue>&, bool*) {
  BrowserEvents::PopupDecision decision;
  if (events) {
    BrowserEvents::PopupRequest request;
    request.targetUrl = pageTextForEvent(targetUrl);
    request.targetFrameName = pageTextForEvent(targetFrameName);
    request.disposition = targetDisposition;
    request.userGesture = userGesture;
    request.features = popupFeatures;
    decision = events->onBeforePopup(request);
  }
  switch (decision.action) {
    case BrowserEvents::PopupDecision::kNewBrowser:
      if (!decision.client) {
        LOG(WARNING) << "popup " << pageTextForLog(targetUrl)
                     << " cancelled: the host made no client for its browser";
        return true;
      }
      LOG(INFO) << "popup " << pageTextForLog(targetUrl) << " opens in a new browser";
      windowInfo.SetAsWindowless(kNullWindowHandle);
      client = decision.client;
      return false;
    case BrowserEvents::PopupDecision::kLoadHere:
      LOG(INFO) << "popup " << pageTextForLog(targetUrl) << " loads in its opener";
      if (browser)
        browser->GetMainFrame()->LoadURL(targetUrl);
      return true;
    case BrowserEvents::PopupDecision::kCancel:
      break;
  }
  if (decision.answered)
    LOG(INFO) << "popup " << pageTextForLog(targetUrl) << " cancelled by the application";
  else
    LOG(INFO) << "popup " << pageTextForLog(targetUrl) << " not answered by the application: cancelled";
  return true;
}

bool BrowserClient::DoClose(CefRefPtr<CefBrowser> browser) {
  LOG(INFO) << "browser " << (browser ? browser->GetIdentifier() : 0) << " closed by its page";
  return false;
}

}  // namespace tavrel
