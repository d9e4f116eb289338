// BrowserClient's mouse: buttons, modifiers and drags, tooltips and status text, the context menu
// as a question for the application, and the edit commands its items run.
#include <memory>
#include "PageText.h"
#include <utility>

#include "BrowserClient.h"
#include "include/base/cef_logging.h"

namespace tavrel {

bool BrowserClient::OnTooltip(CefRefPtr<CefBrowser>, CefString& text) {
  if (!events)
    return false;
  events->onTooltip(pageTextForEvent(text));
  return true;
}

void BrowserClient::OnStatusMessage(CefRefPtr<CefBrowser>, const CefString& value) {
  if (events)
    events->onStatusMessage(pageTextForEvent(value));
}

bool BrowserClient::RunContextMenu(CefRefPtr<CefBrowser>,
                                   CefRefPtr<CefFrame>,
                                   CefRefPtr<CefContextMenuParams> params,
                                   CefRefPtr<CefMenuModel> model,
                                   CefRefPtr<CefRunContextMenuCallback> callback) {
  auto menu = std::make_shared<const ContextMenu>(describeContextMenu(*params, *model));
  // The answer may come from any thread; CEF's callback takes it there.
  const uint64_t id = ask(
      QuestionKind::kContextMenu,
      [callback, menu](const QuestionAnswer& answer) {
        if (!answer.accept) {
          callback->Cancel();
        } else if (!menu->offers(answer.number)) {
          LOG(WARNING) << "context menu: command " << answer.number
                       << " is not an enabled item of the menu; the menu is cancelled";
          callback->Cancel();
        } else {
          callback->Continue(answer.number, EVENTFLAG_NONE);
        }
      },
      [callback] { callback->Cancel(); });
  if (!events || !events->onContextMenu(id, *menu)) {
    // Nobody shows it: the question goes without a word to a host that never heard of it.
    pendingQuestions.withdraw(id);
  }
  return true;
}

void BrowserClient::editCommand(EditCommand command) {
  VLOG(1) << "editCommand";
  CefRefPtr<CefBrowser> b = currentBrowser();
  if (!b)
    return;
  CefRefPtr<CefFrame> frame = b->GetMainFrame();
  switch (command) {
    case EditCommand::kUndo:
      frame->Undo();
      break;
    case EditCommand::kRedo:
      frame->Redo();
      break;
    case EditCommand::kCut:
      frame->Cut();
      break;
    case EditCommand::kCopy:
      frame->Copy();
      break;
    case EditCommand::kPaste:
      frame->Paste();
      break;
    case EditCommand::kDelete:
      frame->Delete();
      break;
    case EditCommand::kSelectAll:
      frame->SelectAll();
      break;
  }
}

}  // namespace tavrel
