/*
 * Stands between CEF and the host's render handler and draws an open popup into the page's view
 * frame. While a popup is open, it keeps a copy of the last view frame and of the popup's pixels.
 * present() copies the popup over the frame, hands the host one PET_VIEW paint, then puts back the
 * view pixels it covered. OnPopupShow and OnPopupSize set the open state, scale and place, and
 * release() frees the buffers on close. The other calls go to the host's handler.
 */
#include "PopupCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// floor(value x scale), kept inside the int range.
int toFrame(int value, float scale) {
  // popupRect is in view coordinates and the frame is in device pixels: x 101 at scale 1.5 gives
  // 151. The clamp keeps the int cast defined for any int times any scale.
  const double scaled = std::floor(static_cast<double>(value) * scale);
  return static_cast<int>(std::max(-1e9, std::min(1e9, scaled)));
}

}  // namespace

PopupCompositor::PopupCompositor(CefRefPtr<CefRenderHandler> host,
                                 std::shared_ptr<BrowserEvents> events)
    : host(host), events(std::move(events)) {}

CefRefPtr<CefAccessibilityHandler> PopupCompositor::GetAccessibilityHandler() {
  return host->GetAccessibilityHandler();
}

bool PopupCompositor::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  return host->GetRootScreenRect(browser, rect);
}

void PopupCompositor::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  host->GetViewRect(browser, rect);
}

bool PopupCompositor::GetScreenPoint(CefRefPtr<CefBrowser> browser,
                                     int viewX,
                                     int viewY,
                                     int& screenX,
                                     int& screenY) {
  return host->GetScreenPoint(browser, viewX, viewY, screenX, screenY);
}

bool PopupCompositor::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  return host->GetScreenInfo(browser, screen_info);
}

void PopupCompositor::OnAcceleratedPaint(CefRefPtr<CefBrowser> browser,
                                         PaintElementType type,
                                         const RectList& dirtyRects,
                                         const CefAcceleratedPaintInfo& info) {
  host->OnAcceleratedPaint(browser, type, dirtyRects, info);
}

void PopupCompositor::GetTouchHandleSize(CefRefPtr<CefBrowser> browser,
                                         cef_horizontal_alignment_t orientation,
                                         CefSize& size) {
  host->GetTouchHandleSize(browser, orientation, size);
}

bool PopupCompositor::StartDragging(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefDragData> drag_data,
                                    DragOperationsMask allowed_ops,
                                    int x,
                                    int y) {
  // The host's events sink runs the drag when it takes it; otherwise the host's own handler
  // decides (its default refuses).
  if (events && events->onStartDragging(fromCefDragData(drag_data),
                                        static_cast<uint32_t>(allowed_ops), x, y))
    return true;
  return host->StartDragging(browser, drag_data, allowed_ops, x, y);
}

void PopupCompositor::UpdateDragCursor(CefRefPtr<CefBrowser> browser, DragOperation operation) {
  host->UpdateDragCursor(browser, operation);
  if (events)
    events->onUpdateDragCursor(static_cast<uint32_t>(operation));
}

void PopupCompositor::OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser, double x, double y) {
  host->OnScrollOffsetChanged(browser, x, y);
}

void PopupCompositor::OnTextSelectionChanged(CefRefPtr<CefBrowser> browser,
                                             const CefString& selected_text,
                                             const CefRange& selected_range) {
  host->OnTextSelectionChanged(browser, selected_text, selected_range);
}

void PopupCompositor::OnVirtualKeyboardRequested(CefRefPtr<CefBrowser> browser,
                                                 TextInputMode input_mode) {
  host->OnVirtualKeyboardRequested(browser, input_mode);
}

void PopupCompositor::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser,
                                                   const CefRange& selected_range,
                                                   const RectList& character_bounds) {
  host->OnImeCompositionRangeChanged(browser, selected_range, character_bounds);
  if (events)
    events->onImeCompositionRangeChanged(selected_range, character_bounds);
}

void PopupCompositor::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  VLOG(1) << "OnPopupShow " << show;
  // Only the change from closed to open resets state, so a repeated show leaves an open popup as
  // it is.
  if (show && !popupOpen) {
    popupOpen = true;
    CefScreenInfo screen;
    // A failed screen query, or a factor that is zero, negative or not finite, counts as 1.
    scale = host->GetScreenInfo(browser, screen) && screen.device_scale_factor > 0 &&
                    std::isfinite(screen.device_scale_factor)
                ? screen.device_scale_factor
                : 1.0f;
    // The place stays empty until OnPopupSize gives one, and popupInFrame gives nothing before the
    // popup's first paint.
    popupRect = CefRect();
    // The view frame the popup goes over comes with the next view paint; ask for it now.
    if (browser)
      browser->GetHost()->Invalidate(PET_VIEW);
  } else if (!show && popupOpen) {
    popupOpen = false;
    // When the popup closes from inside the host's OnPaint, present() sees popupOpen false once
    // the host returns and releases the buffers there instead.
    if (!presenting) {
      present(browser, {}, false);  // the plain view again, where the host showed the popup
      release();
    }
  }
  // The host and the sink hear of every show and hide, whether or not anything was composited.
  host->OnPopupShow(browser, show);
  if (events)
    events->onPopupShow(show);
}

void PopupCompositor::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  VLOG(1) << "OnPopupSize " << rect.x << "," << rect.y << "," << rect.width << "x" << rect.height;
  if (popupOpen) {
    // A move keeps the popup's pixels and only draws them elsewhere; a new size drops them.
    const bool resized = rect.width != popupRect.width || rect.height != popupRect.height;
    popupRect = rect;
    if (resized) {
      // Old pixels would show at the wrong size; the popup's next paint brings the new ones.
      popup.clear();
      popupWidth = popupHeight = 0;
    }
    // With no dirty rectangles, present() paints only if the popup's place in the frame changed.
    if (!presenting)
      present(browser, {}, false);
  }
  host->OnPopupSize(browser, rect);
  if (events)
    events->onPopupSize(rect);
}

void PopupCompositor::OnPaint(CefRefPtr<CefBrowser> browser,
                              PaintElementType type,
                              const RectList& dirtyRects,
                              const void* buffer,
                              int width,
                              int height) {
  if (presenting) {
    // A paint from inside the host's own OnPaint: the kept frame is being read, so this one goes
    // through as it is (a popup paint is dropped; the next one brings it).
    if (type == PET_VIEW)
      host->OnPaint(browser, type, dirtyRects, buffer, width, height);
    return;
  }
  if (type == PET_POPUP) {
    if (!popupOpen || !buffer || width <= 0 || height <= 0)
      return;
    // The pixel count is computed in size_t so that width times height cannot overflow int.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    popup.assign(pixels, pixels + count);
    popupWidth = width;
    popupHeight = height;
    // popupRepainted marks the popup's place dirty even when the popup has not moved.
    present(browser, {}, true);
    return;
  }
  // Without an open popup, no frame is copied and the paint reaches the host as it came.
  if (!popupOpen) {
    host->OnPaint(browser, type, dirtyRects, buffer, width, height);
    return;
  }
  if (!buffer || width <= 0 || height <= 0) {
    host->OnPaint(browser, type, dirtyRects, buffer, width, height);
    return;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
  RectList dirty = dirtyRects;
  if (width != viewWidth || height != viewHeight) {
    // A new frame size: nothing of the old frame, popup included, is where it was.
    drawnRect = CefRect();
    dirty = {CefRect(0, 0, width, height)};
  }
  // Later popup paints and moves are drawn onto this copy without waiting for another view paint.
  view.assign(pixels, pixels + count);
  viewWidth = width;
  viewHeight = height;
  present(browser, std::move(dirty), false);
}

CefRect PopupCompositor::popupInFrame() const {
  if (popup.empty() || viewWidth <= 0 || viewHeight <= 0)
    return CefRect();
  // Clips the popup to the frame. With popupRect x -10 and y 20 at scale 2, a 300x100 popup in an
  // 800x600 frame gives left -20, top 40, right 280 and bottom 140, so the place is (0, 40, 280 x
  // 100).
  const int left = toFrame(popupRect.x, scale);
  const int top = toFrame(popupRect.y, scale);
  // The sums are done in 64 bits so that left plus the popup width cannot overflow.
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(left) + popupWidth, viewWidth);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(top) + popupHeight, viewHeight);
  const int x = std::max(0, left);
  const int y = std::max(0, top);
  // A popup wholly outside the frame gets an empty place and is not drawn.
  if (right <= x || bottom <= y)
    return CefRect();
  return CefRect(x, y, static_cast<int>(right - x), static_cast<int>(bottom - y));
}

void PopupCompositor::present(CefRefPtr<CefBrowser> browser, RectList dirty, bool popupRepainted) {
  if (view.empty())
    return;  // no view frame yet to draw on; the next view paint brings one
  const CefRect place = popupOpen ? popupInFrame() : CefRect();
  // When the popup appeared, moved, resized or went, both its old and its new place are dirty, so
  // the host repaints where it was as well as where it is.
  if (place != drawnRect) {
    if (!drawnRect.IsEmpty())
      dirty.push_back(drawnRect);
    if (!place.IsEmpty())
      dirty.push_back(place);
  } else if (popupRepainted && !place.IsEmpty()) {
    dirty.push_back(place);
  }
  if (dirty.empty())
    return;  // nothing the host shows has changed

  const size_t frameStride = static_cast<size_t>(viewWidth);
  const size_t rowBytes = static_cast<size_t>(place.width) * sizeof(uint32_t);
  if (!place.IsEmpty()) {
    // The popup's pixel at frame (x, y) is its (x - left, y - top); left/top may lie outside.
    const int left = toFrame(popupRect.x, scale);
    const int top = toFrame(popupRect.y, scale);
    // `under` saves the view pixels the popup covers, so they can be put back after the host has
    // read the frame.
    under.resize(static_cast<size_t>(place.width) * static_cast<size_t>(place.height));
    for (int row = 0; row < place.height; ++row) {
      uint32_t* target =
          view.data() + static_cast<size_t>(place.y + row) * frameStride + place.x;
      // place.x is at least left and place.y at least top, so the offsets into the popup never go
      // negative. In the example above, frame column 0 reads popup column 20.
      const uint32_t* source = popup.data() +
                               static_cast<size_t>(place.y + row - top) * popupWidth +
                               (place.x - left);
      std::memcpy(under.data() + static_cast<size_t>(row) * place.width, target, rowBytes);
      std::memcpy(target, source, rowBytes);
    }
  }
  drawnRect = place;
  // While presenting, a paint the host causes from inside its own OnPaint takes OnPaint's
  // pass-through branch and leaves the kept frame alone.
  presenting = true;
  host->OnPaint(browser, PET_VIEW, dirty, view.data(), viewWidth, viewHeight);
  presenting = false;
  // Once the buffers are freed, there is nothing to put back.
  if (!popupOpen) {
    release();  // closed from inside the host's OnPaint
    return;
  }
  // Restoring the covered pixels leaves the page's own pixels in the copy, so a later move or
  // close starts from a frame without the popup.
  if (!place.IsEmpty()) {
    for (int row = 0; row < place.height; ++row) {
      uint32_t* target =
          view.data() + static_cast<size_t>(place.y + row) * frameStride + place.x;
      std::memcpy(target, under.data() + static_cast<size_t>(row) * place.width, rowBytes);
    }
  }
}

void PopupCompositor::release() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<uint32_t>().swap(view);
  std::vector<uint32_t>().swap(popup);
  std::vector<uint32_t>().swap(under);
  // scale is left as it is, because OnPopupShow sets it afresh on the next open.
  viewWidth = viewHeight = 0;
  popupWidth = popupHeight = 0;
  popupRect = CefRect();
  drawnRect = CefRect();
}

}  // namespace tavrel
