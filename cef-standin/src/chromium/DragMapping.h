// Drag data between CEF's terms and the DevTools Input domain's: Input.DragData (MIME items, file
// paths, an operations mask with CEF's numbers) and the drop effect a page chose. Pure functions;
// any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_DRAGMAPPING_H_
#define TAVREL_STANDIN_CHROMIUM_DRAGMAPPING_H_

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"

namespace cefstandin {

// Input.DragData for a drag into the page: text/uri-list (and text/plain, when there is no
// fragment text, so a text field takes the link) for a link, text/plain and text/html for a
// fragment, the files' paths, and `allowedOps` as the mask.
nlohmann::json dragDataForPage(const DragPayload& payload, uint32_t allowedOps);

// What a page's drag carries (Input.dragIntercepted's data): text/uri-list makes the link (its
// first URL line; text/x-moz-url's title when given), text/plain and text/html the fragment.
DragPayload dragPayloadFromPage(const nlohmann::json& data);

// The operation a dataTransfer.dropEffect names ("copy", "link", "move"; anything else none).
uint32_t dragOperationForEffect(const std::string& dropEffect);

// The binding (in kReporterWorld) the drag reporter calls with the drop effect the page accepts
// ("none" when it did not cancel the event) for each trusted dragenter and dragover.
extern const char kDragReportBinding[];
// The drag reporter's script (Page.addScriptToEvaluateOnNewDocument in kReporterWorld).
const std::string& dragReporterScript();

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_DRAGMAPPING_H_
