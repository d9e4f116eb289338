// A page's mouse extras: the mouse reporter's tooltips, status text and context menus, and the
// edit commands. Every method runs on the UI thread.
#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "chromium/PageMouseReporter.h"
#include "chromium/PageReporter.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

void ChromiumPage::addMouseReporter(
    const std::function<void(const char*, const nlohmann::json&)>& send) {
  const std::string world = kReporterWorld;
  send("Runtime.addBinding",
       {{"name", std::string(kMouseReportBinding)}, {"executionContextName", world}});
  send("Page.addScriptToEvaluateOnNewDocument",
       {{"source", mouseReporterScript()}, {"worldName", world}});
}

void ChromiumPage::mouseReported(const std::string& payload) {
  const json message = parsePageReport(payload);
  if (closed || !message.is_object())
    return;
  const std::string kind = stringField(message, "kind");
  if (kind == "tooltip") {
    const std::string text = stringField(message, "text");
    if (text != reportedTooltip) {
      reportedTooltip = text;
      host->tooltipChange(text);
    }
  } else if (kind == "status") {
    const std::string text = stringField(message, "text");
    if (text != reportedStatus) {
      reportedStatus = text;
      host->statusMessage(text);
    }
  } else if (kind == "contextmenu") {
    host->contextMenu(contextMenuSpot(message));
  }
}

void ChromiumPage::sendEditingCommand(const std::string& name) {
  // The command rides on a key event, as a menu's accelerator would send it; a key down with
  // no key and its key up.
  sendOnSession("Input.dispatchKeyEvent",
                {{"type", "rawKeyDown"}, {"commands", json::array({name})}},
                [name](const json&, const std::string& error) {
                  if (!error.empty())
                    LOG(WARNING) << "chromium engine: editing command " << name << ": " << error;
                });
  sendOnSession("Input.dispatchKeyEvent", {{"type", "keyUp"}});
}

void ChromiumPage::editCommand(EditCommand command) {
  if (command == EditCommand::kPaste) {
    // Chromium's Paste as an editing command is refused while clipboard reading is denied to
    // pages; its Ctrl+V key binding is not, and reaches the clipboard reporter's paste like a
    // typed Ctrl+V.
    const json key = {{"modifiers", 2}, {"windowsVirtualKeyCode", 0x56}, {"key", "v"},
                      {"code", "KeyV"}};
    json down = key;
    down["type"] = "rawKeyDown";
    json up = key;
    up["type"] = "keyUp";
    sendOnSession("Input.dispatchKeyEvent", down);
    sendOnSession("Input.dispatchKeyEvent", up);
    return;
  }
  sendEditingCommand(editingCommandName(command));
}

}  // namespace cefstandin
