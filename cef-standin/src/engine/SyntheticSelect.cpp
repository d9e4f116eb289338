// The dropdown of a synthetic page (SyntheticEngine.h): the select box, its list as a popup
// widget, and the input that drives it.
#include <algorithm>
#include <cmath>

#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Windows virtual key codes the list acts on.
constexpr int kEnter = 0x0D;
constexpr int kEscape = 0x1B;
constexpr int kPageUp = 0x21;
constexpr int kPageDown = 0x22;
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kUp = 0x26;
constexpr int kDown = 0x28;
constexpr int kF4 = 0x73;

bool inside(const CefRect& rect, int x, int y) {
  // The sums are taken in 64 bits, so a rectangle near INT_MAX cannot overflow the test.
  return x >= rect.x && y >= rect.y && static_cast<int64_t>(x) < int64_t{rect.x} + rect.width &&
         static_cast<int64_t>(y) < int64_t{rect.y} + rect.height;
}

}  // namespace

CefRect ViewCore::selectBox() const {
  // An 800x600 view gives a box at (100,75) sized 200x75. std::max keeps the box at least 1x1 on
  // tiny views.
  return CefRect(viewWidth / 8, viewHeight / 8, std::max(1, viewWidth / 4),
                 std::max(1, viewHeight / 8));
}

CefRect ViewCore::listRect() const {
  const CefRect box = selectBox();
  // The list is one box height per row, capped at 1<<20 so a huge row count cannot overflow the
  // int.
  const int height = static_cast<int>(std::min<int64_t>(int64_t{box.height} * listRows, 1 << 20));
  int y = box.y + box.height;
  // The list opens below the box and flips above only when below overruns the view and above fits.
  // With a 600-high view, a box at y 75 of height 75 and 10 rows (750 high), neither side fits, so
  // it stays below.
  if (static_cast<int64_t>(y) + height > viewHeight && box.y - height >= 0)
    y = box.y - height;
  return CefRect(box.x, y, box.width, height);
}

void ViewCore::openList() {
  listOpen = true;
  // Highlighting starts on the current selection.
  highlightedRow = selectedRow;
}

void ViewCore::closeList(int chosenRow) {
  listOpen = false;
  // A negative, out-of-range or unchanged row closes the list without a change, so selectChanges
  // counts only real changes.
  if (chosenRow >= 0 && chosenRow < listRows && chosenRow != selectedRow) {
    selectedRow = chosenRow;
    ++selectChanges;
  }
}

bool ViewCore::selectMouseClick(int x, int y, cef_mouse_button_type_t button, bool mouseUp) {
  if (listRows <= 0 || button != MBT_LEFT)
    return false;
  const CefRect list = listRect();
  if (listOpen && inside(list, x, y)) {
    // The release picks the row under the pointer: with box height 75 and the list at y 150, y 300
    // gives row 2. A press inside the list is consumed but keeps it open.
    if (mouseUp)
      closeList((y - list.y) / std::max(1, selectBox().height));
    return true;
  }
  // A release anywhere else passes through to the page.
  if (mouseUp)
    return false;
  if (inside(selectBox(), x, y)) {
    if (listOpen)
      closeList(-1);
    else
      openList();
    return true;
  }
  // A press outside both box and list closes the list and still reaches the page.
  if (listOpen)
    closeList(-1);
  return false;
}

bool ViewCore::selectMouseMove(int x, int y) {
  if (!listOpen)
    return false;
  const CefRect list = listRect();
  if (!inside(list, x, y))
    return false;
  // The list height is exactly listRows box heights, so any point inside gives a row from 0 to
  // listRows - 1.
  highlightedRow = (y - list.y) / std::max(1, selectBox().height);
  return true;
}

bool ViewCore::selectMouseWheel(int x, int y) {
  if (!listOpen)
    return false;
  // The wheel inside the open list is swallowed, while a wheel elsewhere closes the list and
  // passes on.
  if (inside(listRect(), x, y))
    return true;
  closeList(-1);
  return false;
}

bool ViewCore::selectKey(const CefKeyEvent& event) {
  if (listRows <= 0)
    return false;
  const bool down = event.type == KEYEVENT_RAWKEYDOWN || event.type == KEYEVENT_KEYDOWN;
  const int code = event.windows_key_code;
  if (!listOpen) {
    const bool alt = (event.modifiers & EVENTFLAG_ALT_DOWN) != 0;
    // A closed list opens only on a key-down while the page is focused, on F4 or on Alt with Up or
    // Down.
    if (focused && down && (code == kF4 || (alt && (code == kDown || code == kUp)))) {
      openList();
      return true;
    }
    return false;
  }
  if (down) {
    switch (code) {
      case kUp:
        // Up, Down, Home, End and the page keys move the highlight and clamp it to the rows. Enter
        // chooses the highlighted row, and Escape closes without a change.
        highlightedRow = std::max(0, highlightedRow - 1);
        break;
      case kDown:
        highlightedRow = std::min(listRows - 1, highlightedRow + 1);
        break;
      case kHome:
      case kPageUp:
        highlightedRow = 0;
        break;
      case kEnd:
      case kPageDown:
        highlightedRow = listRows - 1;
        break;
      case kEnter:
        closeList(highlightedRow);
        break;
      case kEscape:
        closeList(-1);
        break;
      default:
        break;
    }
  }
  return true;  // no typing, no submit while the list is open
}

void ViewCore::paintList() {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!host)
    return;
  if (!listOpen) {
    // Hiding happens once: the pixels are freed and the host is told, and later paints of a closed
    // list do nothing.
    if (listShown) {
      listShown = false;
      listReported = CefRect();
      std::vector<uint32_t>().swap(listPixels);
      host->popupShow(false);
    }
    return;
  }
  if (!listShown) {
    listShown = true;
    host->popupShow(true);
    // popupShow, and popupSize below, can detach the host, so it is checked before going on.
    if (!host)
      return;
  }
  const CefRect rect = listRect();
  // The size is reported only when the list rectangle moved or resized.
  if (rect != listReported) {
    listReported = rect;
    host->popupSize(rect);
    if (!host)
      return;
  }
  const int width = frameSide(rect.width, scale);
  const int height = frameSide(rect.height, scale);
  listPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const double rowPixels = static_cast<double>(selectBox().height) * scale;
  for (int y = 0; y < height; ++y) {
    // Each pixel row maps to a list row at the scaled row height, clamped to the last row against
    // rounding. The highlighted row gets its own colour, and others carry the row index in their
    // low byte.
    const int row = std::min(listRows - 1, static_cast<int>(std::floor(y / rowPixels)));
    const uint32_t colour = row == highlightedRow
                                ? kPopupHighlightColour
                                : kPopupRowColour | static_cast<uint32_t>(row & 0xFF);
    std::fill_n(listPixels.begin() + static_cast<size_t>(y) * width, width, colour);
  }
  host->paintPopup(listPixels.data(), width, height);
}

}  // namespace synthetic
}  // namespace cefstandin
