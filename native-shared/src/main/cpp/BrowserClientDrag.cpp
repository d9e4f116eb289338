// BrowserClient's drags: the host's drags over the view as CefBrowserHost's DragTarget* calls, and
// the end of a drag the page started as its DragSource* calls.
#include <stdexcept>

#include "BrowserClient.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Carries only the given modifiers; unlike the mouse calls, drag events add no held-button bits.
CefMouseEvent dragPoint(int x, int y, uint32_t modifiers) {
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = modifiers;
  return event;
}

// The mask is passed to CEF unchecked, with bits that are not drag operations included.
cef_drag_operations_mask_t operations(uint32_t mask) {
  return static_cast<cef_drag_operations_mask_t>(mask);
}

}  // namespace

void BrowserClient::dragTargetDragEnter(const DragContent& data,
                                        int x,
                                        int y,
                                        uint32_t modifiers,
                                        uint32_t allowedOps) {
  // The check comes before the browser lookup, so empty data throws and reaches CEF in no case,
  // even with a live browser.
  if (data.empty())
    throw std::invalid_argument("a drag needs a link, text, HTML or a file");
  VLOG(1) << "dragTargetDragEnter";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->DragTargetDragEnter(toCefDragData(data), dragPoint(x, y, modifiers),
                                      operations(allowedOps));
}

void BrowserClient::dragTargetDragOver(int x, int y, uint32_t modifiers, uint32_t allowedOps) {
  VLOG(1) << "dragTargetDragOver";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->DragTargetDragOver(dragPoint(x, y, modifiers), operations(allowedOps));
}

void BrowserClient::dragTargetDragLeave() {
  VLOG(1) << "dragTargetDragLeave";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->DragTargetDragLeave();
}

void BrowserClient::dragTargetDrop(int x, int y, uint32_t modifiers) {
  VLOG(1) << "dragTargetDrop";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->DragTargetDrop(dragPoint(x, y, modifiers));
}

// `operation` is the one the drop ended with, cast to CEF's mask unchecked.
void BrowserClient::dragSourceEndedAt(int x, int y, uint32_t operation) {
  VLOG(1) << "dragSourceEndedAt";
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->DragSourceEndedAt(x, y, operations(operation));
}

void BrowserClient::dragSourceSystemDragEnded() {
  VLOG(1) << "dragSourceSystemDragEnded";
  // The system's drag took the button's release: no button is held any more.
  heldButtonFlags.store(0);
  if (CefRefPtr<CefBrowser> b = currentBrowser())
    b->GetHost()->DragSourceSystemDragEnded();
}

}  // namespace tavrel
