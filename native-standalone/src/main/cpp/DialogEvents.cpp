// The standalone program's side of a page's dialogs, new windows and closes: opt-in requests to the
// host. Dialogs are not waited for (the host answers with "browser_answer_" when the person has
// decided); a new window is, since CEF needs its disposition at once.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageCommands.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Flags travel as t/f, as in the other payloads.
const char* flag(bool value) {
  return value ? "t" : "f";
}

// An unset popup feature becomes an empty field, so the host can tell it apart from a set value of
// 0.
std::string feature(int set, int value) {
  return set ? std::to_string(value) : std::string();
}

}  // namespace

// Returns false without sending when the host has not subscribed, leaving the dialog to the
// caller. True means the host will answer questionId later.
bool RemoteBrowserEvents::onJSDialog(uint64_t questionId, cef_jsdialog_type_t type,
                                     const CefString& originUrl, const CefString& message,
                                     const CefString& defaultPrompt) {
  if (!isSubscribed(kSubscribeJSDialog))
    return false;
  send(kSubscribeJSDialog, "browser_onJSDialog_",
       std::to_string(questionId) + "|" + std::to_string(static_cast<int>(type)) + "|" +
           percentEncode(originUrl.ToString()) + "|" + percentEncode(message.ToString()) + "|" +
           percentEncode(defaultPrompt.ToString()));
  return true;
}

// Shares the JS-dialog subscription; the payload is questionId|isReload|message.
bool RemoteBrowserEvents::onBeforeUnloadDialog(uint64_t questionId, const CefString& message,
                                               bool isReload) {
  if (!isSubscribed(kSubscribeJSDialog))
    return false;
  send(kSubscribeJSDialog, "browser_onBeforeUnloadDialog_",
       std::to_string(questionId) + "|" + flag(isReload) + "|" + percentEncode(message.ToString()));
  return true;
}

// Blocks the calling thread until the host replies. If no reply arrives, because the host is not
// subscribed or the request failed, the decision goes back with answered false. Once the host has
// replied, answered stays true, and any answer that does not read becomes kCancel with no client.
BrowserEvents::PopupDecision RemoteBrowserEvents::onBeforePopup(const PopupRequest& request) {
  PopupDecision decision;
  if (!isSubscribed(kSubscribeNewWindow))
    return decision;
  const CefPopupFeatures& f = request.features;
  const std::string payload =
      percentEncode(request.targetUrl.ToString()) + "|" +
      percentEncode(request.targetFrameName.ToString()) + "|" + flag(request.userGesture) + "|" +
      std::to_string(static_cast<int>(request.disposition)) + "|" + feature(f.xSet, f.x) + "|" +
      feature(f.ySet, f.y) + "|" + feature(f.widthSet, f.width) + "|" +
      feature(f.heightSet, f.height);
  std::string answer;
  try {
    // The UI thread waits here as it does for the view rectangle; the reader thread stays free to
    // read the answer.
    answer = channel->sendRequest("browser_onBeforePopup_" + browserId, payload).get();
  } catch (const std::exception& e) {
    LOG(WARNING) << "browser_onBeforePopup_" << browserId << " failed, popup cancelled: "
                 << e.what();
    return decision;
  }
  decision.answered = true;
  try {
    const std::vector<std::string> fields = splitString(answer, '|');
    // An empty answer gives an empty action, which falls through to the format error below.
    const std::string action = fields.empty() ? std::string() : fields[0];
    // A cancel returns the decision with the action it was created with.
    if (action == "cancel")
      return decision;
    if (action == "here") {
      decision.action = PopupDecision::kLoadHere;
      return decision;
    }
    if (action != "new")
      throw std::invalid_argument("answer must be cancel, here or new|id|file|size|events");
    // "new" needs an id, a file and a size after the action. A fifth field, the events, is
    // optional and is passed as empty when absent.
    requireFields(fields, 4, "popup browser");
    // The size is read before the factory check, so a bad size is reported even for a browser that
    // has no factory.
    const uint32_t bufferSize = parseUInt32(fields[3]);
    if (!popupClientFactory)
      throw std::invalid_argument("this browser cannot open popup browsers");
    decision.client =
        popupClientFactory(fields[1], fields[2], bufferSize, fields.size() > 4 ? fields[4] : "");
    decision.action = PopupDecision::kNewBrowser;
  } catch (const std::exception& e) {
    LOG(WARNING) << "popup of browser " << browserId << " cancelled: the host's answer \""
                 << answer << "\" failed: " << e.what();
    decision.action = PopupDecision::kCancel;
    decision.client = nullptr;
  }
  return decision;
}

// Both lifecycle events go under the new-window subscription with an empty payload.
void RemoteBrowserEvents::onAfterCreated() {
  send(kSubscribeNewWindow, "browser_onAfterCreated_", "");
}

void RemoteBrowserEvents::onBeforeClose() {
  send(kSubscribeNewWindow, "browser_onBeforeClose_", "");
}

}  // namespace tavrel
