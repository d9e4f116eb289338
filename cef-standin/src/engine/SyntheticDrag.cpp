// The synthetic view's drags: into the page over its left half, out of it from the link region
// (SyntheticEngine.h). UI thread.
#include <cstdlib>

#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"

namespace cefstandin {
namespace synthetic {

namespace {

// cef_drag_operations_mask_t's values.
constexpr uint32_t kDragNone = 0;
constexpr uint32_t kDragCopy = 1;
constexpr uint32_t kDragLink = 2;
constexpr uint32_t kDragMove = 16;

std::string dropSummary(const DragPayload& data) {
  if (!data.filePaths.empty()) {
    std::string names;
    for (size_t i = 0; i < data.filePaths.size(); ++i) {
      // A file without a display name is named by its path (CefDragData gives the path as its
      // name then): the summary shows the last part either way.
      std::string name = i < data.fileNames.size() ? data.fileNames[i] : std::string();
      if (name.empty())
        name = data.filePaths[i];
      const size_t slash = name.find_last_of("/\\");
      if (slash != std::string::npos)
        name = name.substr(slash + 1);
      names += (i ? "," : "") + name;
    }
    return "drop files " + names;
  }
  if (!data.linkUrl.empty())
    return "drop link " + data.linkUrl;
  if (!data.fragmentText.empty())
    return "drop text " + data.fragmentText;
  return "drop html " + data.fragmentHtml;
}

}  // namespace

uint32_t ViewCore::dragOperationAt(int x, uint32_t allowedOps) const {
  if (x >= viewWidth / 2)
    return kDragNone;
  for (uint32_t op : {kDragCopy, kDragLink, kDragMove}) {
    if (allowedOps & op)
      return op;
  }
  return kDragNone;
}

void ViewCore::dragTargetEnter(const DragPayload& data, int x, int y, uint32_t allowedOps) {
  dragIn = data;
  dragInActive = true;
  dragCursor = -1;
  dragTargetOver(x, y, allowedOps);
}

void ViewCore::dragTargetOver(int x, int y, uint32_t allowedOps) {
  (void)y;
  if (!dragInActive || !host)
    return;
  const int64_t operation = dragOperationAt(x, allowedOps);
  if (operation == dragCursor)
    return;
  dragCursor = operation;
  host->updateDragCursor(static_cast<uint32_t>(operation));
}

void ViewCore::dragTargetLeave() {
  dragInActive = false;
}

void ViewCore::dragTargetDrop(int x, int y) {
  (void)x;
  (void)y;
  if (!dragInActive || !host)
    return;
  dragInActive = false;
  // The operation last reported for this spot decides, as a page's last dragover does.
  const std::string title = dragCursor > 0 ? dropSummary(dragIn) : "drop refused";
  host->titleChange(title);
}

void ViewCore::dragPress(int x, int y, cef_mouse_button_type_t button, bool mouseUp) {
  if (button != MBT_LEFT)
    return;
  dragPressed = !mouseUp && cursorAt(x, y, viewWidth, viewHeight) == CT_HAND;
  dragPressX = x;
  dragPressY = y;
}

void ViewCore::dragMove(int x, int y, uint32_t modifiers) {
  if (!dragPressed || dragOutActive || !(modifiers & EVENTFLAG_LEFT_MOUSE_BUTTON) || !host)
    return;
  if (std::abs(x - dragPressX) < kDragThreshold && std::abs(y - dragPressY) < kDragThreshold)
    return;
  dragPressed = false;
  DragPayload link;
  link.linkUrl = kLinkUrl;
  link.linkTitle = kLinkTitle;
  link.fragmentText = kLinkUrl;
  dragOutActive = true;
  dragOutOperation = kDragNone;
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!host->startDragging(link, kDragCopy | kDragLink, dragPressX, dragPressY)) {
    dragOutActive = false;
    if (host)
      host->titleChange("dragend 0");
  }
}

void ViewCore::dragSourceEndedAt(uint32_t operation) {
  if (dragOutActive)
    dragOutOperation = operation;
}

void ViewCore::dragSourceSystemDragEnded() {
  if (!dragOutActive || !host)
    return;
  dragOutActive = false;
  host->titleChange("dragend " + std::to_string(dragOutOperation));
}

}  // namespace synthetic
}  // namespace cefstandin
