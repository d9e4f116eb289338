// The context menu of a windowless browser (ContextMenu.h) and BrowserImpl's mouse extras:
// tooltips, status text, the context-menu handler's questions and the default commands.
#include "browser/ContextMenu.h"

#include <atomic>
#include <utility>

#include "Runtime.h"
#include "browser/BrowserImpl.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

// There are no submenus, so clearing the vector empties the whole menu; it always reports success.
bool MenuModelImpl::Clear() {
  items.clear();
  return true;
}

bool MenuModelImpl::AddSeparator() {
  // Separators carry command id -1, and GetIndexOf skips separators, so id lookups never find one.
  items.push_back({-1, std::string(), MENUITEMTYPE_SEPARATOR, true});
  return true;
}

bool MenuModelImpl::AddItem(int command_id, const CefString& label) {
  items.push_back({command_id, label.ToString(), MENUITEMTYPE_COMMAND, true});
  return true;
}

// An index equal to the count appends; a greater one fails and leaves the menu unchanged. With 3
// items, index 3 appends and index 4 returns false.
bool MenuModelImpl::InsertSeparatorAt(size_t index) {
  if (index > items.size())
    return false;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index),
               {-1, std::string(), MENUITEMTYPE_SEPARATOR, true});
  return true;
}

bool MenuModelImpl::InsertItemAt(size_t index, int command_id, const CefString& label) {
  if (index > items.size())
    return false;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(index),
               {command_id, label.ToString(), MENUITEMTYPE_COMMAND, true});
  return true;
}

// Removes only the first command with this id; later duplicates stay.
bool MenuModelImpl::Remove(int command_id) {
  const int index = GetIndexOf(command_id);
  return index >= 0 && RemoveAt(static_cast<size_t>(index));
}

bool MenuModelImpl::RemoveAt(size_t index) {
  if (index >= items.size())
    return false;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// Linear scan for the first non-separator with the id. It returns -1 when none is found, which is
// also what GetCommandIdAt gives out of range.
int MenuModelImpl::GetIndexOf(int command_id) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].type != MENUITEMTYPE_SEPARATOR && items[i].commandId == command_id)
      return static_cast<int>(i);
  }
  return -1;
}

int MenuModelImpl::GetCommandIdAt(size_t index) {
  return index < items.size() ? items[index].commandId : -1;
}

CefString MenuModelImpl::GetLabel(int command_id) {
  const int index = GetIndexOf(command_id);
  return index < 0 ? CefString() : GetLabelAt(static_cast<size_t>(index));
}

CefString MenuModelImpl::GetLabelAt(size_t index) {
  return index < items.size() ? CefString(items[index].label) : CefString();
}

bool MenuModelImpl::SetLabel(int command_id, const CefString& label) {
  const int index = GetIndexOf(command_id);
  if (index < 0)
    return false;
  items[static_cast<size_t>(index)].label = label.ToString();
  return true;
}

CefMenuModel::MenuItemType MenuModelImpl::GetType(int command_id) {
  const int index = GetIndexOf(command_id);
  return index < 0 ? MENUITEMTYPE_NONE : items[static_cast<size_t>(index)].type;
}

CefMenuModel::MenuItemType MenuModelImpl::GetTypeAt(size_t index) {
  return index < items.size() ? items[index].type : MENUITEMTYPE_NONE;
}

bool MenuModelImpl::IsEnabled(int command_id) {
  const int index = GetIndexOf(command_id);
  return index >= 0 && items[static_cast<size_t>(index)].enabled;
}

bool MenuModelImpl::IsEnabledAt(size_t index) {
  return index < items.size() && items[index].enabled;
}

bool MenuModelImpl::SetEnabled(int command_id, bool enabled) {
  const int index = GetIndexOf(command_id);
  return index >= 0 && SetEnabledAt(static_cast<size_t>(index), enabled);
}

bool MenuModelImpl::SetEnabledAt(size_t index, bool enabled) {
  if (index >= items.size())
    return false;
  items[index].enabled = enabled;
  return true;
}

void addDefaultItems(CefMenuModel& model,
                     const ContextMenuSpot& spot,
                     bool canGoBack,
                     bool canGoForward) {
  // AddItem appends, so the new item is at GetCount() - 1. The masked flag converts to bool, and
  // any nonzero bit means enabled.
  auto add = [&model](int id, const char* label, bool enabled) {
    model.AddItem(id, CefString(label));
    model.SetEnabledAt(model.GetCount() - 1, enabled);
  };
  // A link's item comes before all others. For a link inside an editable field the menu reads Copy
  // link address, a separator, then the edit items.
  if (!spot.linkUrl.empty()) {
    add(kCopyLinkAddressCommand, "Copy &link address", true);
    model.AddSeparator();
  }
  const uint32_t edit = spot.editFlags;
  // Just one group follows: edit items, else Copy for a selection, else navigation. A selection
  // inside an editable field gets the edit group, with Copy enabled only by CM_EDITFLAG_CAN_COPY.
  if (spot.editable) {
    add(MENU_ID_UNDO, "&Undo", edit & CM_EDITFLAG_CAN_UNDO);
    add(MENU_ID_REDO, "&Redo", edit & CM_EDITFLAG_CAN_REDO);
    model.AddSeparator();
    add(MENU_ID_CUT, "Cu&t", edit & CM_EDITFLAG_CAN_CUT);
    add(MENU_ID_COPY, "&Copy", edit & CM_EDITFLAG_CAN_COPY);
    add(MENU_ID_PASTE, "&Paste", edit & CM_EDITFLAG_CAN_PASTE);
    add(MENU_ID_DELETE, "&Delete", edit & CM_EDITFLAG_CAN_DELETE);
    model.AddSeparator();
    add(MENU_ID_SELECT_ALL, "Select &All", edit & CM_EDITFLAG_CAN_SELECT_ALL);
  } else if (!spot.selectionText.empty()) {
    add(MENU_ID_COPY, "&Copy", true);
  } else {
    add(MENU_ID_BACK, "&Back", canGoBack);
    add(MENU_ID_FORWARD, "&Forward", canGoForward);
    add(MENU_ID_RELOAD, "Re&load", true);
  }
}

namespace {

// Answered once, from any thread; the effect runs on the UI thread, and not at all once the
// browser is closed. Holds what the answer needs: the browser, the spot and the menu's commands.
class RunContextMenuCallbackImpl : public CefRunContextMenuCallback {
 public:
  // enabledCommands holds the enabled ids taken after OnBeforeContextMenu. The spot is copied, so
  // the default actions act on this menu's own spot.
  RunContextMenuCallbackImpl(CefRefPtr<BrowserImpl> browser,
                             CefRefPtr<CefContextMenuHandler> handler,
                             CefRefPtr<ContextMenuParamsImpl> params,
                             const ContextMenuSpot& spot,
                             std::vector<int> enabledCommands)
      : browser(std::move(browser)),
        handler(std::move(handler)),
        params(std::move(params)),
        spot(spot),
        enabledCommands(std::move(enabledCommands)) {}

  // Only the first of Continue or Cancel counts. The posted task holds a reference to this
  // callback, so it lives until finish runs even if the client drops it at once.
  void Continue(int command_id, cef_event_flags_t event_flags) override {
    if (answered.exchange(true))
      return;
    CefRefPtr<RunContextMenuCallbackImpl> self(this);
    postUiTask([self, command_id, event_flags] { self->finish(true, command_id, event_flags); });
  }

  void Cancel() override {
    if (answered.exchange(true))
      return;
    CefRefPtr<RunContextMenuCallbackImpl> self(this);
    postUiTask([self] { self->finish(false, 0, EVENTFLAG_NONE); });
  }

 private:
  // Runs on the UI thread. A chosen command runs only if it was an enabled item when the menu was
  // shown. The handler gets it first; if that returns false, runMenuCommand applies the default
  // action.
  void finish(bool run, int commandId, cef_event_flags_t flags) {
    // A browser closed before the answer gets neither command nor dismissal.
    if (browser->isClosed())
      return;
    if (run) {
      bool offered = false;
      for (int id : enabledCommands)
        offered = offered || id == commandId;
      if (!offered) {
        LOG(WARNING) << "context menu: command " << commandId
                     << " is not an enabled item of the menu; nothing runs";
      } else if (!handler->OnContextMenuCommand(browser.get(), browser->GetMainFrame(), params,
                                                commandId, flags)) {
        if (!browser->runMenuCommand(commandId, spot))
          VLOG(1) << "context menu: command " << commandId << " has no default action";
      }
    }
    // Checked again because the command may have closed the browser; a cancel reaches here with no
    // command run.
    if (!browser->isClosed())
      handler->OnContextMenuDismissed(browser.get(), browser->GetMainFrame());
  }

  const CefRefPtr<BrowserImpl> browser;
  const CefRefPtr<CefContextMenuHandler> handler;
  const CefRefPtr<ContextMenuParamsImpl> params;
  const ContextMenuSpot spot;
  const std::vector<int> enabledCommands;
  std::atomic<bool> answered{false};

  IMPLEMENT_REFCOUNTING(RunContextMenuCallbackImpl);
};

}  // namespace

void BrowserImpl::tooltipChange(const std::string& text) {
  if (CefRefPtr<CefDisplayHandler> handler = displayHandler()) {
    // OnTooltip takes the text by non-const reference, so it needs a named value; any change the
    // handler makes is not read.
    CefString value(text);
    handler->OnTooltip(this, value);
  }
}

void BrowserImpl::statusMessage(const std::string& text) {
  if (CefRefPtr<CefDisplayHandler> handler = displayHandler())
    handler->OnStatusMessage(this, CefString(text));
}

void BrowserImpl::contextMenu(const ContextMenuSpot& spot) {
  CefRefPtr<CefContextMenuHandler> handler = contextMenuHandler();
  if (!handler)
    return;  // a windowless browser shows no menu of its own
  // The params and model are new for each menu; the params copy the spot and the current URL.
  CefRefPtr<ContextMenuParamsImpl> params = new ContextMenuParamsImpl(spot, currentUrl());
  CefRefPtr<MenuModelImpl> model = new MenuModelImpl();
  addDefaultItems(*model, spot, CanGoBack(), CanGoForward());
  // The handler may change the model here; what it leaves is what gets shown and what can be
  // chosen.
  handler->OnBeforeContextMenu(this, GetMainFrame(), params, model.get());
  // A browser closed by the handler, or an emptied model, ends here with no RunContextMenu and no
  // OnContextMenuDismissed.
  if (closed || model->GetCount() == 0)
    return;
  // Only enabled non-separator ids are kept; finish refuses any other id the client passes to
  // Continue.
  std::vector<int> enabled;
  for (size_t i = 0; i < model->GetCount(); ++i) {
    if (model->GetTypeAt(i) != MENUITEMTYPE_SEPARATOR && model->IsEnabledAt(i))
      enabled.push_back(model->GetCommandIdAt(i));
  }
  CefRefPtr<RunContextMenuCallbackImpl> callback =
      new RunContextMenuCallbackImpl(this, handler, params, spot, std::move(enabled));
  // The Cancel posts finish, so the handler still hears OnContextMenuDismissed.
  if (!handler->RunContextMenu(this, GetMainFrame(), params, model.get(), callback.get()))
    callback->Cancel();  // nobody shows it
}

// Unlike runOnView, these go through postToView rather than calling the page directly.
void BrowserImpl::editCommand(EditCommand command) {
  postToView([command](EngineView& page) { page.editCommand(command); });
}

void BrowserImpl::copyText(const std::string& text) {
  postToView([text](EngineView& page) { page.copyText(text); });
}

// Returns true for each command it knows, even when the page is gone and the edit commands do
// nothing. False makes finish log that the command has no default action.
bool BrowserImpl::runMenuCommand(int commandId, const ContextMenuSpot& spot) {
  switch (commandId) {
    case MENU_ID_BACK:
      GoBack();
      return true;
    case MENU_ID_FORWARD:
      GoForward();
      return true;
    case MENU_ID_RELOAD:
      Reload();
      return true;
    case MENU_ID_RELOAD_NOCACHE:
      ReloadIgnoreCache();
      return true;
    case MENU_ID_STOPLOAD:
      StopLoad();
      return true;
    case MENU_ID_UNDO:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kUndo); });
    case MENU_ID_REDO:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kRedo); });
    case MENU_ID_CUT:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kCut); });
    case MENU_ID_COPY:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kCopy); });
    case MENU_ID_PASTE:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kPaste); });
    case MENU_ID_DELETE:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kDelete); });
    case MENU_ID_SELECT_ALL:
      return runOnView([](EngineView& page) { page.editCommand(EditCommand::kSelectAll); });
    case kCopyLinkAddressCommand: {
      const std::string link = spot.linkUrl;
      return runOnView([link](EngineView& page) { page.copyText(link); });
    }
    default:
      return false;
  }
}

bool BrowserImpl::runOnView(const std::function<void(EngineView&)>& action) {
  // At once, on the UI thread: the command acts on the page as the menu left it, before any input
  // queued after the answer.
  if (!closed && view)
    action(*view);
  // Returns true whether or not the action ran, so a closed browser or absent page still counts as
  // handled.
  return true;
}

// Null when the browser has no client or the client gives no handler; contextMenu then shows
// nothing.
CefRefPtr<CefContextMenuHandler> BrowserImpl::contextMenuHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetContextMenuHandler() : nullptr;
}

}  // namespace cefstandin
