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
  sendEditingCommand(editingCommandName(command));
}

void ChromiumPage::copyText(const std::string& text) {
  // The copy command puts whatever a copy listener gives it on the clipboard; a listener of the
  // reporter's isolated world gives `text` once and keeps the page's own listeners out of it. A
  // cancelled beforecopy enables the command without a selection.
  const std::string script =
      "(() => { const text = " + json(text).dump() +
      "; const give = (e) => { e.clipboardData.setData('text/plain', text); e.preventDefault();"
      " e.stopImmediatePropagation(); };"
      " const enable = (e) => { e.preventDefault(); e.stopImmediatePropagation(); };"
      " document.addEventListener('beforecopy', enable, {capture: true, once: true});"
      " document.addEventListener('copy', give, {capture: true, once: true});"
      " setTimeout(() => { document.removeEventListener('beforecopy', enable, {capture: true});"
      " document.removeEventListener('copy', give, {capture: true}); }, 1000); })()";
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  sendOnSession(
      "Page.createIsolatedWorld",
      {{"frameId", mainFrameId}, {"worldName", std::string(kReporterWorld)}},
      [weak, script](const json& result, const std::string& error) {
        const int context = intField(result, "executionContextId", 0);
        if (!error.empty() || context == 0) {
          LOG(WARNING) << "chromium engine: copy link address: " << error;
          return;
        }
        postUiTask([weak, script, context] {
          auto page = weak.lock();
          if (!page || page->closed)
            return;
          page->sendOnSession("Runtime.evaluate", {{"expression", script}, {"contextId", context}});
          page->sendEditingCommand("Copy");
        });
      });
}

}  // namespace cefstandin
