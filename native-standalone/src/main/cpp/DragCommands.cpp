/*
 * Turns the host's drag commands for one browser into calls on its BrowserClient, and builds the
 * payload that tells the host a page started a drag. Each of the six handlers parses its whole
 * payload first, so a payload that does not read throws before the client is touched. The enter
 * payload splits on '|' into a position group and texts; the others are a single comma group.
 * kDragCommandPrefixes ties registration to removal and must list every name registerDragCommands
 * adds.
 */
#include "DragCommands.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "PageCommands.h"

namespace tavrel {

namespace {

const char* const kDragCommandPrefixes[] = {
    "browser_drag-target-enter_",    "browser_drag-target-over_",
    "browser_drag-target-leave_",    "browser_drag-target-drop_",
    "browser_drag-source-ended-at_", "browser_drag-source-system-drag-ended_",
};

// Every piece between separators, empty ones at the end included.
std::vector<std::string> splitAll(const std::string& text, char separator) {
  // Keeps every empty piece, trailing ones too. "1,2," gives "1", "2" and "", and an empty text
  // gives one empty piece, so a field left blank at the end still counts toward the field total.
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      return pieces;
    start = end + 1;
  }
}

}  // namespace

DragPoint parseDragPoint(const std::string& payload, bool withAllowedOps) {
  const std::vector<std::string> fields = splitAll(payload, ',');
  // The count must match exactly, so a drop or ended-at group with a fourth field is refused
  // rather than ignored.
  if (fields.size() != (withAllowedOps ? 4u : 3u))
    throw std::invalid_argument(withAllowedOps ? "drag position must be x,y,modifiers,allowedOps"
                                               : "drag position must be x,y,flags");
  DragPoint point;
  point.x = parseInt(fields[0]);
  point.y = parseInt(fields[1]);
  point.flags = parseUInt32(fields[2]);
  if (withAllowedOps)
    point.allowedOps = parseUInt32(fields[3]);
  return point;
}

DragEnter parseDragEnter(const std::string& payload) {
  const std::vector<std::string> fields = splitAll(payload, '|');
  // Needs at least six fields: the position group and five texts, any of which may be empty. Every
  // piece after them is a file path.
  if (fields.size() < 6)
    throw std::invalid_argument(
        "drag enter must be x,y,modifiers,allowedOps|linkUrl|linkTitle|fragmentText|fragmentHtml|"
        "fragmentBaseUrl[|path...]");
  const DragPoint point = parseDragPoint(fields[0], true);
  DragEnter enter;
  enter.x = point.x;
  enter.y = point.y;
  enter.modifiers = point.flags;
  enter.allowedOps = point.allowedOps;
  enter.data.linkUrl = percentDecode(fields[1]);
  enter.data.linkTitle = percentDecode(fields[2]);
  enter.data.fragmentText = percentDecode(fields[3]);
  enter.data.fragmentHtml = percentDecode(fields[4]);
  enter.data.fragmentBaseUrl = percentDecode(fields[5]);
  for (size_t i = 6; i < fields.size(); ++i) {
    std::string path = percentDecode(fields[i]);
    // A trailing '|' produces an empty last path through splitAll and is refused here.
    if (path.empty())
      throw std::invalid_argument("a dragged file's path is empty");
    enter.data.filePaths.push_back(std::move(path));
  }
  // Checked only after every field is decoded, so five empty texts and no paths fail even though
  // the field count held.
  if (enter.data.empty())
    throw std::invalid_argument("a drag needs a link, text, HTML or a file");
  return enter;
}

// Puts allowedOps before x,y, unlike the enter payload, and carries no file paths.
std::string startDraggingPayload(const DragContent& data, uint32_t allowedOps, int x, int y) {
  return std::to_string(allowedOps) + "," + std::to_string(x) + "," + std::to_string(y) + "|" +
         percentEncode(data.linkUrl) + "|" + percentEncode(data.linkTitle) + "|" +
         percentEncode(data.fragmentText) + "|" + percentEncode(data.fragmentHtml) + "|" +
         percentEncode(data.fragmentBaseUrl);
}

void registerDragCommands(MessageChannel& channel,
                          const std::string& id,
                          CefRefPtr<BrowserClient> client) {
  // Each handler captures the client by reference-counted pointer, holding a reference for as long
  // as the channel keeps the handler.
  channel.registerHandler(
      "browser_drag-target-enter_" + id, [client](const std::string& payload, std::string&) {
        const DragEnter e = parseDragEnter(payload);
        client->dragTargetDragEnter(e.data, e.x, e.y, e.modifiers, e.allowedOps);
      });
  channel.registerHandler(
      "browser_drag-target-over_" + id, [client](const std::string& payload, std::string&) {
        const DragPoint p = parseDragPoint(payload, true);
        client->dragTargetDragOver(p.x, p.y, p.flags, p.allowedOps);
      });
  channel.registerHandler(
      "browser_drag-target-leave_" + id,
      [client](const std::string&, std::string&) { client->dragTargetDragLeave(); });
  channel.registerHandler(
      "browser_drag-target-drop_" + id, [client](const std::string& payload, std::string&) {
        // Drop reads three fields; the third is the modifiers.
        const DragPoint p = parseDragPoint(payload, false);
        client->dragTargetDrop(p.x, p.y, p.flags);
      });
  channel.registerHandler(
      "browser_drag-source-ended-at_" + id, [client](const std::string& payload, std::string&) {
        // Here the third field is the operation the drag ended with.
        const DragPoint p = parseDragPoint(payload, false);
        client->dragSourceEndedAt(p.x, p.y, p.flags);
      });
  channel.registerHandler(
      "browser_drag-source-system-drag-ended_" + id,
      [client](const std::string&, std::string&) { client->dragSourceSystemDragEnded(); });
}

void unregisterDragCommands(MessageChannel& channel, const std::string& id) {
  // Rebuilds each name as prefix plus id, matching the names registerDragCommands added.
  for (const char* prefix : kDragCommandPrefixes)
    channel.unregisterHandler(prefix + id);
}

// RemoteBrowserEvents' drags (PageCommands.h).

bool RemoteBrowserEvents::onStartDragging(const DragContent& data,
                                          uint32_t allowedOps,
                                          int x,
                                          int y) {
  // Not waited for: CEF hears at once that the drag runs, and the host ends it (or cancels it)
  // with the drag-source commands.
  return send(kSubscribeDrag, "browser_onStartDragging_",
              startDraggingPayload(data, allowedOps, x, y));
}

// The operation goes out as a decimal under the drag subscription.
void RemoteBrowserEvents::onUpdateDragCursor(uint32_t operation) {
  send(kSubscribeDrag, "browser_onUpdateDragCursor_", std::to_string(operation));
}

}  // namespace tavrel
