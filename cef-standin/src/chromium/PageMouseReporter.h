// What the mouse finds on a page that no DevTools event reports: the tooltip (title) and link
// under the pointer, and the context menus the page did not cancel. A script in the reporter's
// isolated world of every document calls one binding with a JSON message for each. Pure data and
// functions; any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_PAGEMOUSEREPORTER_H_
#define TAVREL_STANDIN_CHROMIUM_PAGEMOUSEREPORTER_H_

#include <string>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"

namespace cefstandin {

// The binding (Runtime.bindingCalled, in kReporterWorld) the script calls with
// {"kind":"tooltip"|"status","text":...} when the title or link under the pointer changed, and
// {"kind":"contextmenu",...} (see contextMenuSpot) for a trusted contextmenu event the page did
// not cancel.
extern const char kMouseReportBinding[];
// The DevTools commands that set the reporter up on a session (its binding and its script).
constexpr int kMouseReporterCommands = 2;

// The script (Page.addScriptToEvaluateOnNewDocument in kReporterWorld). Only trusted events
// count, so a page's own synthetic events report nothing.
const std::string& mouseReporterScript();

// The spot of a "contextmenu" message: x, y (client coordinates), link, src, media ("img",
// "video", "audio" or ""), title, selection, editable, and the edit flags canUndo ... canSelectAll.
ContextMenuSpot contextMenuSpot(const nlohmann::json& message);

// Chromium's editing command for CEF's edit command ("Undo", "Copy", "SelectAll", ...).
const char* editingCommandName(EditCommand command);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_PAGEMOUSEREPORTER_H_
