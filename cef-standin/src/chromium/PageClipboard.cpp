// The desktop's clipboard for one page: the clipboard reporter's messages (ClipboardReporter)
// turned into the engine's DesktopClipboard, and pastes made again with its text. Every method
// runs on the UI thread; a read of the desktop's clipboard answers on its own thread and comes
// back as a UI task.
#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/ClipboardReporter.h"
#include "chromium/PageReporter.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

void ChromiumPage::installClipboard() {
  // Sent after the counted set-up commands, which Chromium answers in order, so nothing waits for
  // them.
  const std::string world = kReporterWorld;
  context->connection->send("Runtime.addBinding",
                            {{"name", std::string(kClipboardBinding)},
                             {"executionContextName", world}},
                            sessionId, nullptr);
  context->connection->send("Page.addScriptToEvaluateOnNewDocument",
                            {{"source", clipboardReporterScript()}, {"worldName", world}},
                            sessionId, nullptr);
}

void ChromiumPage::clipboardReported(const std::string& payload, int contextId) {
  if (closed || !context->clipboard)
    return;
  const ClipboardReport report = parseClipboardReport(payload);
  switch (report.kind) {
    case ClipboardReport::Kind::kNone:
      return;
    case ClipboardReport::Kind::kCopy:
    case ClipboardReport::Kind::kSelect:
      VLOG(1) << "chromium engine: page put " << report.text.size() << " bytes on "
              << (report.selection == ClipboardSelection::kPrimary ? "PRIMARY" : "CLIPBOARD");
      context->clipboard->setText(report.selection, report.text);
      return;
    case ClipboardReport::Kind::kPaste:
      break;
  }
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  const int pasteId = report.pasteId;
  context->clipboard->readText(report.selection, [weak, current, contextId,
                                                  pasteId](std::string text) {
    // The clipboard's thread (or this one): the paste is made on the UI thread.
    postUiTask([weak, current, contextId, pasteId, text = std::move(text)] {
      auto page = weak.lock();
      if (!page || page->closed || page->generation != current)
        return;
      VLOG(1) << "chromium engine: pasting " << text.size() << " bytes";
      page->sendOnSession("Runtime.evaluate",
                          {{"expression", pasteExpression(pasteId, text)},
                           {"contextId", contextId}},
                          [](const json&, const std::string& error) {
                            if (!error.empty())
                              VLOG(1) << "chromium engine: paste: " << error;
                          });
    });
  });
}

void ChromiumPage::copyText(const std::string& text) {
  // What the menu copies (a link's address) goes straight to the desktop's clipboard; the page
  // hears nothing of it, as with CEF.
  if (context && context->clipboard)
    context->clipboard->setText(ClipboardSelection::kClipboard, text);
}

}  // namespace cefstandin
