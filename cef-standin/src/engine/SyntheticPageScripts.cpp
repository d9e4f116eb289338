// Page scripts of a synthetic view: the scripts documented in SyntheticEngine.h that open dialogs,
// arm a leave-page question, open and close windows and post messages to the opener.
#include <string>
#include <utility>
#include <vector>

#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"
#include "include/base/cef_logging.h"

namespace cefstandin {
namespace synthetic {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// `text` split at every "|" (empty pieces kept).
std::vector<std::string> fieldsOf(const std::string& text) {
  // Splits at every bar and keeps empty pieces: "a||b" gives "a", "" and "b", and "" gives one
  // empty field, so fields[0] exists for any input.
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos)
      return fields;
    start = bar + 1;
  }
}

// "x,y,width,height" into `features`; false when it does not read.
bool readFeatures(const std::string& text, CefPopupFeatures& features) {
  // Reads "10,20,300,200" as x, y, width and height. std::stoi skips leading spaces and takes a
  // sign, and text after the fourth number is ignored. `features` is written only once all four
  // numbers have been read.
  int values[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t used = 0;
    try {
      values[i] = std::stoi(text.substr(pos), &used);
    } catch (const std::exception&) {
      return false;
    }
    pos += used;
    if (i < 3) {
      if (pos >= text.size() || text[pos] != ',')
        return false;
      ++pos;
    }
  }
  features.x = values[0];
  features.y = values[1];
  features.width = values[2];
  features.height = values[3];
  features.xSet = features.ySet = features.widthSet = features.heightSet = 1;
  features.isPopup = 1;
  return true;
}

}  // namespace

void ViewCore::setOpener(std::weak_ptr<ViewCore> openerView) {
  opener = std::move(openerView);
  // openedByPage is what lets a later "close:" script close this window.
  openedByPage = true;
}

void ViewCore::receiveMessage(const std::string& message) {
  // The count and the hash of the last message are shown through the page-script slots of the data
  // row.
  ++messagesReceived;
  lastMessageHash = fnv1a32(message);
  requestPaint();
}

void ViewCore::dropDialog() {
  // Told on every new document, dialog or not, as CEF tells it: menus and file choosers the old
  // document asked for go with it too.
  if (dialogOpen) {
    // Bumping the generation turns any callback still pending for this dialog into a no-op.
    dialogOpen = false;
    ++dialogGeneration;
  }
  if (host)
    host->resetDialogState();
}

void ViewCore::leavePage(bool isReload, std::function<void()> leave) {
  if (!host)
    return;
  if (dialogOpen)
    return;  // the page is blocked by its dialog: nothing moves until it is answered
  // The callback holds only a weak pointer and the generation. It does nothing if the view is
  // gone, is detached, or has moved on to another dialog or document.
  std::weak_ptr<ViewCore> weak = weak_from_this();
  dialogOpen = true;
  const uint64_t generation = ++dialogGeneration;
  host->beforeUnloadDialog(leavePageMessage, isReload,
                           [weak, generation, leave](bool success, const std::string&) {
                             std::shared_ptr<ViewCore> core = weak.lock();
                             if (!core || !core->attached() || core->dialogGeneration != generation)
                               return;
                             core->dialogOpen = false;
                             // Closing bumps the generation again, so a second call of this same
                             // callback is ignored.
                             ++core->dialogGeneration;
                             if (success) {
                               // Disarming means the page leaves without being asked once more.
                               core->leavePageArmed = false;
                               leave();
                             } else {
                               ++core->leavePagesRefused;
                               core->requestPaint();
                             }
                           });
  requestPaint();
}

void ViewCore::executeJavaScript(const std::string& code) {
  // Keeps this view alive until the method returns, even if a host call drops the last other
  // reference to it.
  std::shared_ptr<ViewCore> keep = shared_from_this();
  // Every script is counted and repainted, including ones ignored below or run without a host.
  ++scripts;
  requestPaint();
  if (!host)
    return;
  cef_jsdialog_type_t dialogType = JSDIALOGTYPE_ALERT;
  std::string rest;
  bool isDialog = true;
  if (startsWith(code, "alert:")) {
    // The offsets 6, 8 and 7 are the lengths of "alert:", "confirm:" and "prompt:".
    rest = code.substr(6);
  } else if (startsWith(code, "confirm:")) {
    dialogType = JSDIALOGTYPE_CONFIRM;
    rest = code.substr(8);
  } else if (startsWith(code, "prompt:")) {
    dialogType = JSDIALOGTYPE_PROMPT;
    rest = code.substr(7);
  } else {
    isDialog = false;
  }
  if (isDialog) {
    // Only one dialog is open at a time, so a dialog script that arrives while one is showing is
    // dropped.
    if (dialogOpen) {
      VLOG(1) << "synthetic engine: a dialog is open already; script ignored";
      return;
    }
    std::string message = rest;
    std::string defaultPrompt;
    if (dialogType == JSDIALOGTYPE_PROMPT) {
      // "prompt:Name?|Bob" asks "Name?" with default "Bob". Without a bar, the whole rest is the
      // message and the default stays empty.
      const size_t bar = rest.find('|');
      if (bar != std::string::npos) {
        message = rest.substr(0, bar);
        defaultPrompt = rest.substr(bar + 1);
      }
    }
    std::weak_ptr<ViewCore> weak = weak_from_this();
    dialogOpen = true;
    const uint64_t generation = ++dialogGeneration;
    host->jsDialog(dialogType, url, message, defaultPrompt,
                   [weak, generation](bool success, const std::string& input) {
                     std::shared_ptr<ViewCore> core = weak.lock();
                     if (!core || !core->attached() || core->dialogGeneration != generation)
                       return;
                     core->dialogOpen = false;
                     ++core->dialogGeneration;
                     ++core->dialogsAnswered;
                     // The answer and a hash of the typed input are kept for the slots, so a test
                     // reads them from the data row.
                     core->lastDialogSuccess = success ? 1 : 0;
                     core->lastDialogInputHash = fnv1a32(input);
                     core->requestPaint();
                   });
    return;
  }

  if (startsWith(code, "beforeunload:")) {
    leavePageArmed = true;
    // Stores the text that leavePage later hands to the host's leave-page question.
    leavePageMessage = code.substr(13);
  } else if (startsWith(code, "open:")) {
    const std::vector<std::string> fields = fieldsOf(code.substr(5));
    ViewHost::PopupRequest request;
    // "open:url|name|t|10,20,300,200" asks for a popup with a user gesture. Without readable
    // features the request is a foreground tab.
    request.targetUrl = fields[0];
    request.targetFrameName = fields.size() > 1 ? fields[1] : std::string();
    request.userGesture = fields.size() > 2 && fields[2] == "t";
    request.disposition = CEF_WOD_NEW_FOREGROUND_TAB;
    if (fields.size() > 3 && readFeatures(fields[3], request.features))
      request.disposition = CEF_WOD_NEW_POPUP;
    std::weak_ptr<ViewCore> weak = weak_from_this();
    const std::string target = request.targetUrl;
    // The host gets a factory that builds the new view with a weak link back to this one as its
    // opener. popupsTaken counts only the requests the host accepts.
    if (host->popupRequested(request, [weak, target](ViewHost& popupHost) {
          return makePopupView(popupHost, weak, target);
        })) {
      ++popupsTaken;
      requestPaint();
    }
  } else if (startsWith(code, "post:")) {
    // A post reaches the opener only while it is alive and attached; otherwise the message is
    // dropped without a trace.
    if (std::shared_ptr<ViewCore> target = opener.lock()) {
      if (target->attached())
        target->receiveMessage(code.substr(5));
    }
  } else if (code == "close:") {
    // As in browsers, a page may close only a window that a page opened.
    if (openedByPage)
      host->closeRequested();
    else
      VLOG(1) << "synthetic engine: window.close() ignored: the window was not opened by a page";
  }
}

// Reports the page-script counters by slot, and any slot not listed here reads 0.
int64_t ViewCore::pageScriptSlotValue(int slot) const {
  switch (slot) {
    case kSlotDialogsAnswered:
      return dialogsAnswered;
    case kSlotLastDialogSuccess:
      return lastDialogSuccess;
    case kSlotLastDialogInputHash:
      return lastDialogInputHash;
    case kSlotLeavePagesRefused:
      return leavePagesRefused;
    case kSlotPopupsTaken:
      return popupsTaken;
    case kSlotMessagesReceived:
      return messagesReceived;
    case kSlotLastMessageHash:
      return lastMessageHash;
    case kSlotDialogOpen:
      return dialogOpen ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace synthetic
}  // namespace cefstandin
