// A page's JavaScript dialogs and leave-page questions: handed to the browser (the client's
// handler decides, now or later) and answered with Page.handleJavaScriptDialog when it has. The
// page's renderer waits meanwhile; other pages, and this page's frames already on their way, go on.
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

void ChromiumPage::dialogOpening(const json& params) {
  const std::string type = stringField(params, "type");
  const std::string message = stringField(params, "message");
  if (!host || closed) {
    sendOnSession("Page.handleJavaScriptDialog", {{"accept", type == "beforeunload"}});
    return;
  }
  dialogOpen = true;
  dialogIsLeavePage = type == "beforeunload";
  const uint64_t dialog = ++dialogGeneration;
  std::weak_ptr<ChromiumPage> weak = weak_from_this();
  ViewHost::DialogAnswer answer = [weak, dialog](bool success, const std::string& input) {
    std::shared_ptr<ChromiumPage> page = weak.lock();
    // A dialog closed meanwhile (navigation, close) takes no answer.
    if (!page || page->closed || !page->dialogOpen || page->dialogGeneration != dialog)
      return;
    page->dialogOpen = false;
    json reply = {{"accept", success}};
    if (success)
      reply["promptText"] = input;
    page->sendOnSession("Page.handleJavaScriptDialog", reply);
  };
  if (type == "beforeunload") {
    // Chromium does not say what is leaving; a reload the host asked for is waiting to commit.
    host->beforeUnloadDialog(message, transition == TT_RELOAD, answer);
    return;
  }
  cef_jsdialog_type_t dialogType = JSDIALOGTYPE_ALERT;
  if (type == "confirm")
    dialogType = JSDIALOGTYPE_CONFIRM;
  else if (type == "prompt")
    dialogType = JSDIALOGTYPE_PROMPT;
  host->jsDialog(dialogType, stringField(params, "url"), message,
                 stringField(params, "defaultPrompt"), answer);
}

void ChromiumPage::dismissDialogForNavigation() {
  if (!dialogOpen)
    return;
  sendOnSession("Page.handleJavaScriptDialog", {{"accept", dialogIsLeavePage}});
  dialogClosed();
}

void ChromiumPage::dialogClosed() {
  // Closed by our answer, or by Chromium itself (the page navigated or went away): in the second
  // case the browser's client hears that its dialog is gone.
  if (!dialogOpen)
    return;
  dialogOpen = false;
  ++dialogGeneration;
  if (host && !closed)
    host->resetDialogState();
}

}  // namespace cefstandin
