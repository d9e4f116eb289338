// Painting of a synthetic view: background, cursor marker and data row, as documented in
// SyntheticEngine.h. Paints run as posted UI tasks, coalesced per view.
#include <algorithm>
#include <cmath>

#include "Runtime.h"
#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"

namespace cefstandin {
namespace synthetic {

namespace {

// floor(value x scale) kept well inside int range, so that marker arithmetic cannot overflow.
int scaledCoordinate(int value, float scale) {
  const double scaled = std::floor(static_cast<double>(value) * scale);
  return static_cast<int>(std::max(-1e9, std::min(1e9, scaled)));
}

}  // namespace

int frameSide(int viewSide, float scale) {
  const double side = std::round(static_cast<double>(viewSide) * scale);
  if (!(side >= 1))
    return 1;
  if (side > kMaxFrameSide)
    return kMaxFrameSide;
  return static_cast<int>(side);
}

void ViewCore::requestWholePaint() {
  painted.valid = false;
  requestPaint();
}

void ViewCore::setHidden(bool hide) {
  hidden = hide;
  if (!hide)
    requestWholePaint();
}

void ViewCore::requestPaint() {
  if (!host || paintPending || hidden)
    return;
  std::weak_ptr<ViewCore> weak = weak_from_this();
  paintPending = postUiTask([weak] {
    if (std::shared_ptr<ViewCore> core = weak.lock()) {
      core->paintPending = false;
      core->paint();
    }
  });
}

int64_t ViewCore::slotValue(int slot) const {
  switch (slot) {
    case kSlotPressCount:
      return presses;
    case kSlotButtons:
      return buttons;
    case kSlotMouseX:
      return mouseX;
    case kSlotMouseY:
      return mouseY;
    case kSlotScrollX:
      return scrollX;
    case kSlotScrollY:
      return scrollY;
    case kSlotReloads:
      return reloads;
    case kSlotReloadsIgnoringCache:
      return reloadsIgnoringCache;
    case kSlotViewWidth:
      return viewWidth;
    case kSlotViewHeight:
      return viewHeight;
    case kSlotScalePercent:
      return std::lround(static_cast<double>(scale) * 100);
    case kSlotLoadResult:
      return loadResult;
    case kSlotScreenPointX:
      return screenPointX;
    case kSlotScreenPointY:
      return screenPointY;
    case kSlotRootRectX:
      return rootX;
    case kSlotRootRectY:
      return rootY;
    case kSlotMouseInside:
      return mouseInside ? 1 : 0;
    case kSlotLastClickCount:
      return lastClickCount;
    case kSlotLastModifiers:
      return lastModifiers;
    case kSlotKeyEvents:
      return keyEvents;
    case kSlotLastKeyType:
      return lastKey.type;
    case kSlotLastKeyModifiers:
      return lastKey.modifiers;
    case kSlotLastKeyWindowsCode:
      return lastKey.windows_key_code;
    case kSlotLastKeyNativeCode:
      return lastKey.native_key_code;
    case kSlotLastKeyIsSystem:
      return lastKey.is_system_key ? 1 : 0;
    case kSlotLastKeyCharacter:
      return lastKey.character;
    case kSlotLastKeyUnmodifiedCharacter:
      return lastKey.unmodified_character;
    case kSlotFocused:
      return focused ? 1 : 0;
    case kSlotTextLength:
      return static_cast<int64_t>(text.size());
    case kSlotTextHash:
      return fnv1a32(text);
    case kSlotSubmits:
      return submits;
    case kSlotScripts:
      return scripts;
    case kSlotStopLoads:
      return stopLoads;
    case kSlotHistoryIndex:
      return historyIndex;
    case kSlotHistoryLength:
      return static_cast<int64_t>(history.size());
    case kSlotCursor:
      return cursor;
    case kSlotPopupOpen:
      return listOpen ? 1 : 0;
    case kSlotSelectedRow:
      return selectedRow;
    case kSlotSelectChanges:
      return selectChanges;
    case kSlotHighlightedRow:
      return highlightedRow;
    default:
      return pageScriptSlotValue(slot);
  }
}

void ViewCore::paint() {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!host || hidden)
    return;
  // The frame is taken out of `pixels` while the host reads it, so a paint nested inside the
  // host's callback cannot rewrite it underneath; the storage is handed back afterwards.
  std::vector<uint32_t> frame;
  frame.swap(pixels);
  const size_t width = static_cast<size_t>(frameWidth);
  const size_t height = static_cast<size_t>(frameHeight);
  const uint32_t background = 0xFF000000u | (fnv1a32(url) & 0x007F7F7Fu);
  frame.assign(width * height, background);

  CefRect marker;
  uint32_t markerColour = 0;
  if (mouseInside) {
    uint32_t colour = 0xFFFFFFFFu;
    if (buttons != 0) {
      colour = 0xFF000000u | ((buttons & 1) ? 0xFF0000u : 0) | ((buttons & 2) ? 0x00FF00u : 0) |
               ((buttons & 4) ? 0x0000FFu : 0);
    }
    const int cx = scaledCoordinate(mouseX, scale);
    const int cy = scaledCoordinate(mouseY, scale);
    const int r = std::max(1, static_cast<int>(std::lround(2.0 * scale)));
    const int x0 = std::max(0, cx - r);
    const int x1 = std::min(frameWidth - 1, cx + r);
    const int y0 = std::max(0, cy - r);
    const int y1 = std::min(frameHeight - 1, cy + r);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x)
        frame[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = colour;
    }
    if (x1 >= x0 && y1 >= y0) {
      marker = CefRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
      markerColour = colour;
    }
  }

  const int slots = std::min<int>(listRows > 0 ? kSelectSlotCount : kSlotCount, frameWidth);
  std::vector<uint32_t> dataRow(static_cast<size_t>(slots));
  for (int slot = 0; slot < slots; ++slot) {
    dataRow[static_cast<size_t>(slot)] = encodeValue(slotValue(slot));
    frame[static_cast<size_t>(slot)] = dataRow[static_cast<size_t>(slot)];
  }

  // Exactly what differs from the frame before: the marker where it was and where it is, and the
  // span of data slots whose values changed. Anything else (a first frame, a new size or page
  // colour, an invalidation) is the whole frame.
  std::vector<CefRect> dirty;
  if (painted.valid && painted.width == frameWidth && painted.height == frameHeight &&
      painted.background == background) {
    if (painted.marker != marker || painted.markerColour != markerColour) {
      if (!painted.marker.IsEmpty())
        dirty.push_back(painted.marker);
      // In place with another colour: one rectangle.
      if (!marker.IsEmpty() && marker != painted.marker)
        dirty.push_back(marker);
    }
    int first = -1, last = -1;
    for (int slot = 0; slot < slots; ++slot) {
      if (painted.dataRow[static_cast<size_t>(slot)] != dataRow[static_cast<size_t>(slot)]) {
        if (first < 0)
          first = slot;
        last = slot;
      }
    }
    if (first >= 0)
      dirty.emplace_back(first, 0, last - first + 1, 1);
  } else {
    dirty.emplace_back(0, 0, frameWidth, frameHeight);
  }
  painted.valid = true;
  painted.width = frameWidth;
  painted.height = frameHeight;
  painted.background = background;
  painted.marker = marker;
  painted.markerColour = markerColour;
  painted.dataRow = std::move(dataRow);

  // Every requested paint is delivered, as before; an unchanged frame names the data row, whose
  // slots are what a repaint usually shows.
  if (dirty.empty())
    dirty.emplace_back(0, 0, std::max(1, slots), 1);
  host->paintChanged(frame.data(), frameWidth, frameHeight, dirty);
  if (pixels.empty())
    pixels.swap(frame);
  paintList();
}

}  // namespace synthetic
}  // namespace cefstandin
