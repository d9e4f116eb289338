// The standalone program's drag commands and payloads: drags over a browser's view (enter, over,
// leave, drop) and the end of a drag its page started, each payload read whole before the browser
// is called; and the payload of the opt-in event that tells the host a page started a drag.
#ifndef TAVREL_NATIVE_STANDALONE_DRAGCOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_DRAGCOMMANDS_H_

#include <cstdint>
#include <string>

#include "BrowserClient.h"
#include "DragContent.h"
#include "MessageChannel.h"

namespace tavrel {

// Coordinates are view coordinates (ints); modifiers CEF's event flags and operations
// cef_drag_operations_mask_t values, both unsigned decimals; texts and paths percent-encoded UTF-8.
//
// "browser_drag-target-enter_" + id: `x,y,modifiers,allowedOps|linkUrl|linkTitle|fragmentText|
// fragmentHtml|fragmentBaseUrl[|path...]`. Data that carries no link, text, HTML or file is an
// error.
struct DragEnter {
  int x = 0;
  int y = 0;
  uint32_t modifiers = 0;
  uint32_t allowedOps = 0;
  DragContent data;
};
DragEnter parseDragEnter(const std::string& payload);

// "browser_drag-target-over_" + id: `x,y,modifiers,allowedOps`; "browser_drag-target-drop_" + id:
// `x,y,modifiers` (third field operation with "browser_drag-source-ended-at_": `x,y,operation`).
struct DragPoint {
  int x = 0;
  int y = 0;
  uint32_t flags = 0;       // modifiers, or the operation the drag ended with
  uint32_t allowedOps = 0;  // over only
};
DragPoint parseDragPoint(const std::string& payload, bool withAllowedOps);

// "browser_drag-target-leave_" + id and "browser_drag-source-system-drag-ended_" + id take no
// payload (ignored).
//
// Each parser throws std::invalid_argument or std::out_of_range for a payload that does not read.

// The payload of "browser_onStartDragging_": `allowedOps,x,y|linkUrl|linkTitle|fragmentText|
// fragmentHtml|fragmentBaseUrl` (x, y screen coordinates).
std::string startDraggingPayload(const DragContent& data, uint32_t allowedOps, int x, int y);

// Registers the six drag commands of browser `id`; each handler holds a reference to the client.
// Reader thread.
void registerDragCommands(MessageChannel& channel,
                          const std::string& id,
                          CefRefPtr<BrowserClient> client);
// Removes them again; absent names are ignored.
void unregisterDragCommands(MessageChannel& channel, const std::string& id);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_DRAGCOMMANDS_H_
