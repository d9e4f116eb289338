// The synthetic view's mouse extras: tooltip and status text of the pointer's region, the context
// menu a right press asks for, and the edit commands on the text field (SyntheticEngine.h).
#include <algorithm>

#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"
#include "include/internal/cef_string.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Edits kept for undo.
constexpr size_t kMaxUndo = 100;

enum class Region { kPlain, kLink, kField };

Region regionAt(int x, int y, int width, int height) {
  switch (cursorAt(x, y, width, height)) {
    case CT_HAND:
      return Region::kLink;
    case CT_IBEAM:
      return Region::kField;
    default:
      return Region::kPlain;
  }
}

}  // namespace

void ViewCore::hoverAt(int x, int y, bool left) {
  // With `left` set the region counts as plain, so any link tooltip and status text are cleared,
  // whatever lies under the point.
  const Region region = left ? Region::kPlain : regionAt(x, y, viewWidth, viewHeight);
  const std::string newTooltip = region == Region::kLink ? kLinkTitle : "";
  const std::string newStatus = region == Region::kLink ? kLinkUrl : "";
  // The host is told only when a value changes, so repeated moves over the same link, or over
  // plain area, send nothing.
  if (newTooltip != tooltip) {
    tooltip = newTooltip;
    if (host)
      host->tooltipChange(tooltip);
  }
  if (newStatus != status) {
    status = newStatus;
    if (host)
      host->statusMessage(status);
  }
}

void ViewCore::askContextMenu(int x, int y) {
  // A url containing kNoContextMenuMarker stops here, so the host never hears of the press at all.
  if (!host || url.find(kNoContextMenuMarker) != std::string::npos)
    return;  // the page cancels its context menus
  ContextMenuSpot spot;
  spot.x = x;
  spot.y = y;
  spot.typeFlags = CM_TYPEFLAG_PAGE;
  switch (regionAt(x, y, viewWidth, viewHeight)) {
    case Region::kLink:
      spot.typeFlags |= CM_TYPEFLAG_LINK;
      spot.linkUrl = kLinkUrl;
      spot.titleText = kLinkTitle;
      break;
    case Region::kField: {
      spot.typeFlags |= CM_TYPEFLAG_EDITABLE;
      spot.editable = true;
      // A selection counts only over non-empty text, so a set textSelected over an empty field
      // adds no selection flag and no selection text.
      const bool selection = textSelected && !text.empty();
      if (selection) {
        spot.typeFlags |= CM_TYPEFLAG_SELECTION;
        spot.selectionText = CefString(text).ToString();
      }
      // The edit flags follow the undo and redo stacks, the selection, the clipboard and the text,
      // so the menu offers only commands that editCommand would act on.
      uint32_t flags = CM_EDITFLAG_NONE;
      if (!undoTexts.empty())
        flags |= CM_EDITFLAG_CAN_UNDO;
      if (!redoTexts.empty())
        flags |= CM_EDITFLAG_CAN_REDO;
      if (selection)
        flags |= CM_EDITFLAG_CAN_CUT | CM_EDITFLAG_CAN_COPY | CM_EDITFLAG_CAN_DELETE;
      if (!clipboard->empty())
        flags |= CM_EDITFLAG_CAN_PASTE;
      if (!text.empty())
        flags |= CM_EDITFLAG_CAN_SELECT_ALL;
      spot.editFlags = flags;
      break;
    }
    case Region::kPlain:
      break;
  }
  host->contextMenu(spot);
}

// Records `before` as one undo step only when the text really changed, keeps at most kMaxUndo
// steps by dropping the oldest, and empties redo, because a new edit ends any redo chain.
void ViewCore::edited(const std::u16string& before) {
  if (before == text)
    return;
  undoTexts.push_back(before);
  if (undoTexts.size() > kMaxUndo)
    undoTexts.erase(undoTexts.begin());
  redoTexts.clear();
}

void ViewCore::editCommand(EditCommand command) {
  // The snapshot lets edited() at the end tell whether the command changed anything; copy and
  // select-all leave the text as it was and so add no undo step.
  const std::u16string before = text;
  const bool selection = textSelected && !text.empty();
  switch (command) {
    // Undo and redo return before edited(), which would otherwise push the old text again and
    // clear the redo stack that undo has just filled.
    case EditCommand::kUndo:
      if (!undoTexts.empty()) {
        redoTexts.push_back(text);
        text = undoTexts.back();
        undoTexts.pop_back();
        textSelected = false;
      }
      requestPaint();
      return;
    case EditCommand::kRedo:
      if (!redoTexts.empty()) {
        undoTexts.push_back(text);
        text = redoTexts.back();
        redoTexts.pop_back();
        textSelected = false;
      }
      requestPaint();
      return;
    case EditCommand::kCut:
      if (selection) {
        *clipboard = text;
        text.clear();
        textSelected = false;
      }
      break;
    case EditCommand::kCopy:
      if (selection)
        *clipboard = text;
      break;
    case EditCommand::kPaste:
      if (selection)
        text.clear();
      // Paste adds at most the room left under kMaxTextUnits, and std::min turns a text already at
      // or over the limit into zero room. For example, with 3 units of room a 5-unit clipboard
      // adds only its first 3.
      text += clipboard->substr(0, kMaxTextUnits - std::min(kMaxTextUnits, text.size()));
      textSelected = false;
      break;
    case EditCommand::kDelete:
      if (selection) {
        text.clear();
        textSelected = false;
      }
      break;
    case EditCommand::kSelectAll:
      // Select-all over empty text leaves nothing selected.
      textSelected = !text.empty();
      break;
  }
  edited(before);
  requestPaint();
}

// Replaces the clipboard with `value` converted to UTF-16, the form the field's text and the edit
// commands use.
void ViewCore::copyText(const std::string& value) {
  *clipboard = CefString(value).ToString16();
}

}  // namespace synthetic
}  // namespace cefstandin
