/*
 * Translates drag data both ways between DragPayload and the DevTools JSON shapes. It also maps a
 * drop-effect name to an operation bit. It supplies the page script that reports each trusted
 * dragenter and dragover through the binding named here.
 */
#include "chromium/DragMapping.h"

#include "chromium/JsonFields.h"

namespace cefstandin {

using nlohmann::json;

const char kDragReportBinding[] = "__tavrelDragReport";

json dragDataForPage(const DragPayload& payload, uint32_t allowedOps) {
  json items = json::array();
  auto item = [&items](const char* type, const std::string& data) {
    items.push_back({{"mimeType", type}, {"data", data}});
  };
  // Items are added in a fixed order, with uri-list first. Absent fields add nothing, so an empty
  // payload yields an empty items array.
  if (!payload.linkUrl.empty())
    item("text/uri-list", payload.linkUrl);
  if (!payload.fragmentText.empty())
    item("text/plain", payload.fragmentText);
  else if (!payload.linkUrl.empty())
    item("text/plain", payload.linkUrl);
  if (!payload.fragmentHtml.empty())
    item("text/html", payload.fragmentHtml);
  json data = {{"items", items}, {"dragOperationsMask", allowedOps}};
  // The files key is set only when there are paths.
  if (!payload.filePaths.empty())
    data["files"] = payload.filePaths;
  return data;
}

DragPayload dragPayloadFromPage(const json& data) {
  DragPayload payload;
  // Anything without an items array yields an empty payload.
  if (!data.is_object() || !data.contains("items") || !data["items"].is_array())
    return payload;
  for (const json& entry : data["items"]) {
    const std::string type = stringField(entry, "mimeType");
    const std::string value = stringField(entry, "data");
    if (type == "text/uri-list") {
      // One URL a line; lines starting with '#' are comments.
      size_t start = 0;
      // Scanning stops at the first line that is not a comment. On the last line `end` is the
      // string's size, so `start` goes past it and the loop ends.
      while (start < value.size() && payload.linkUrl.empty()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos)
          end = value.size();
        std::string line = value.substr(start, end - start);
        // Removes the carriage return of CRLF line endings.
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        if (!line.empty() && line[0] != '#')
          payload.linkUrl = line;
        start = end + 1;
      }
    } else if (type == "text/plain") {
      // A later item of the same type replaces an earlier one.
      payload.fragmentText = value;
    } else if (type == "text/html") {
      payload.fragmentHtml = value;
    }
  }
  return payload;
}

uint32_t dragOperationForEffect(const std::string& dropEffect) {
  // cef_drag_operations_mask_t's values.
  if (dropEffect == "copy")
    return 1;
  if (dropEffect == "link")
    return 2;
  if (dropEffect == "move")
    return 16;
  return 0;
}

// Built once, on the first call. The window flag stops a second run in the same document from
// adding the listeners twice.
const std::string& dragReporterScript() {
  // A listener of the window's bubbling phase runs after the page's own handlers, so it sees
  // whether they cancelled the event (accepting the drop) and the effect they chose. Only trusted
  // events count: a page dispatching its own reports nothing.
  static const std::string script = std::string(R"JS((() => {
  if (window.__tavrelDragReporter) return;
  window.__tavrelDragReporter = true;
  const report = (e) => {
    if (!e.isTrusted) return;
    const binding = globalThis[')JS") +
                                    kDragReportBinding + R"JS('];
    if (typeof binding !== 'function') return;
    const effect = e.defaultPrevented && e.dataTransfer ? e.dataTransfer.dropEffect : 'none';
    binding(effect || 'none');
  };
  window.addEventListener('dragenter', report);
  window.addEventListener('dragover', report);
})();)JS";
  return script;
}

}  // namespace cefstandin
