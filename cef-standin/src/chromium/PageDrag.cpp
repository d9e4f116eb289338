// Drags between a chromium page and the host. Into the page: Input.dispatchDragEvent with the
// host's data (dragEnter, dragOver, drop; a leave is a dragCancel), and the drag reporter's
// binding tells which operation the page accepts (UpdateDragCursor). Out of the page:
// Input.setInterceptDrags hands every drag the page starts to this engine as
// Input.dragIntercepted, which the host runs or declines; the page's drag lasts until a drop
// into the page or a dragCancel ends it, so it sees its dragend then. Chromium's protocol cannot
// end a page's drag with an effect outside the page, so a drag dropped elsewhere ends with
// dropEffect "none" for the page. UI thread.
#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/DragMapping.h"
#include "chromium/InputMapping.h"
#include "chromium/PageReporter.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

void logDragError(const char* what, const std::string& error) {
  if (!error.empty())
    LOG(WARNING) << "chromium engine: " << what << ": " << error;
}

}  // namespace

void ChromiumPage::installDrags() {
  // After the counted set-up commands, like the dropdowns' reporter: nothing waits for them.
  const std::string world = kReporterWorld;
  context->connection->send("Runtime.addBinding",
                            {{"name", std::string(kDragReportBinding)},
                             {"executionContextName", world}},
                            sessionId, nullptr);
  context->connection->send("Page.addScriptToEvaluateOnNewDocument",
                            {{"source", dragReporterScript()}, {"worldName", world}}, sessionId,
                            nullptr);
  context->connection->send("Input.setInterceptDrags", {{"enabled", true}}, sessionId,
                            [](const json&, const std::string& error) {
                              logDragError("intercepting drags", error);
                            });
}

void ChromiumPage::dispatchDrag(const char* type, int x, int y, uint32_t modifiers) {
  json params = {{"type", type},
                 {"x", x},
                 {"y", y},
                 {"data", dragDataForPage(dragIn, dragInOps)},
                 {"modifiers", devToolsModifiers(modifiers)}};
  sendOnSession("Input.dispatchDragEvent", params, [type](const json&, const std::string& error) {
    logDragError(type, error);
  });
}

void ChromiumPage::dragTargetEnter(const DragPayload& data,
                                   int x,
                                   int y,
                                   uint32_t modifiers,
                                   uint32_t allowedOps) {
  if (closed)
    return;
  dragIn = data;
  dragInOps = allowedOps;
  dragInActive = true;
  dragCursor = -1;  // reported afresh for each drag
  dispatchDrag("dragEnter", x, y, modifiers);
}

void ChromiumPage::dragTargetOver(int x, int y, uint32_t modifiers, uint32_t allowedOps) {
  if (closed || !dragInActive)
    return;
  dragInOps = allowedOps;
  dispatchDrag("dragOver", x, y, modifiers);
}

void ChromiumPage::dragTargetLeave() {
  if (closed || !dragInActive)
    return;
  dragInActive = false;
  dispatchDrag("dragCancel", 0, 0, 0);
}

void ChromiumPage::dragTargetDrop(int x, int y, uint32_t modifiers) {
  if (closed || !dragInActive)
    return;
  dragInActive = false;
  dispatchDrag("drop", x, y, modifiers);
  // A drop into the page ends a drag the page started too: the page saw its dragend.
  dragOutActive = false;
}

void ChromiumPage::dragReported(const std::string& dropEffect) {
  // Reports come after the events they describe, maybe after the drop: they count for the drag
  // that entered last.
  if (closed)
    return;
  const int operation = static_cast<int>(dragOperationForEffect(dropEffect));
  if (operation == dragCursor)
    return;
  dragCursor = operation;
  host->updateDragCursor(static_cast<uint32_t>(operation));
}

void ChromiumPage::dragIntercepted(const json& params) {
  if (closed)
    return;
  const json data = params.contains("data") ? params["data"] : json::object();
  const uint32_t allowed = data.contains("dragOperationsMask") &&
                                   data["dragOperationsMask"].is_number_unsigned()
                               ? data["dragOperationsMask"].get<uint32_t>()
                               : 1u;
  dragOutActive = true;
  if (!host->startDragging(dragPayloadFromPage(data), allowed, pointerX, pointerY))
    endDragOut();
}

void ChromiumPage::dragSourceEndedAt(int x, int y, uint32_t operation) {
  (void)x;
  (void)y;
  VLOG(1) << "chromium engine: page drag ended with operation " << operation;
}

void ChromiumPage::dragSourceSystemDragEnded() {
  if (!closed && dragOutActive)
    endDragOut();
}

void ChromiumPage::endDragOut() {
  dragOutActive = false;
  sendOnSession("Input.dispatchDragEvent",
                {{"type", "dragCancel"},
                 {"x", pointerX},
                 {"y", pointerY},
                 {"data", {{"items", json::array()}, {"dragOperationsMask", 1}}}},
                [](const json&, const std::string& error) { logDragError("ending a drag", error); });
}

}  // namespace cefstandin
