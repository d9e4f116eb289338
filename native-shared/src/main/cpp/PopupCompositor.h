// The render handler CEF talks to: puts the open popup widget (a dropdown list) over the view
// frames before they reach the host's own render handler, so every host sees whole view frames
// with the popup drawn in place and needs to know nothing about popups.
#ifndef TAVREL_NATIVE_SHARED_POPUPCOMPOSITOR_H_
#define TAVREL_NATIVE_SHARED_POPUPCOMPOSITOR_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "BrowserEvents.h"
#include "include/cef_render_handler.h"

namespace tavrel {

// Thread safety: not thread-safe; CEF calls every method on its UI thread, and so does nothing else.
//
// CEF reports a popup in three steps: OnPopupShow(true), OnPopupSize (its rectangle in view
// coordinates, device-independent) and OnPaint(PET_POPUP) with its pixels, repeated as it moves or
// repaints, and OnPopupShow(false) when it closes. Every other call goes to the host's handler as
// it is. While no popup is open, view frames go through untouched: no copy, no extra work. While
// one is open the compositor keeps one copy of the last view frame and the popup's pixels; each
// view paint, popup paint, move or close hands the host the view with the popup drawn over it at
// its place (at the device scale, clipped to the frame), and the close hands it the plain view
// again and frees both copies. Popup paints never reach the host. A new view frame is asked for
// (Invalidate) when a popup opens, so the first composited frame does not wait for the page.
//
// Dirty rectangles (frame pixels) passed on: the view's own for a view paint; for a popup that
// moved, resized or closed its old and new rectangles; for a popup repaint its rectangle.
//
// The show and size reports also go to the host's handler and, when there is one, to the events
// sink (onPopupShow, onPopupSize), for hosts that draw popups themselves; so does the input
// method's composition range (onImeCompositionRangeChanged) and the drop answer
// (onUpdateDragCursor). A drag the page starts is offered to the sink first (onStartDragging);
// one it does not take goes to the host's handler.
class PopupCompositor : public CefRenderHandler {
 public:
  // `host` (not null) receives the frames and every other call; `events` may be null. Both are
  // held for the compositor's life.
  PopupCompositor(CefRefPtr<CefRenderHandler> host, std::shared_ptr<BrowserEvents> events);

  PopupCompositor(const PopupCompositor&) = delete;
  PopupCompositor& operator=(const PopupCompositor&) = delete;

  // CefRenderHandler methods (UI thread), handed to the host's handler:
  CefRefPtr<CefAccessibilityHandler> GetAccessibilityHandler() override;
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser,
                      int viewX,
                      int viewY,
                      int& screenX,
                      int& screenY) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  void OnAcceleratedPaint(CefRefPtr<CefBrowser> browser,
                          PaintElementType type,
                          const RectList& dirtyRects,
                          const CefAcceleratedPaintInfo& info) override;
  void GetTouchHandleSize(CefRefPtr<CefBrowser> browser,
                          cef_horizontal_alignment_t orientation,
                          CefSize& size) override;
  bool StartDragging(CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefDragData> drag_data,
                     DragOperationsMask allowed_ops,
                     int x,
                     int y) override;
  void UpdateDragCursor(CefRefPtr<CefBrowser> browser, DragOperation operation) override;
  void OnScrollOffsetChanged(CefRefPtr<CefBrowser> browser, double x, double y) override;
  void OnTextSelectionChanged(CefRefPtr<CefBrowser> browser,
                              const CefString& selected_text,
                              const CefRange& selected_range) override;
  void OnVirtualKeyboardRequested(CefRefPtr<CefBrowser> browser, TextInputMode input_mode) override;
  void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser,
                                    const CefRange& selected_range,
                                    const RectList& character_bounds) override;

  // CefRenderHandler methods (UI thread), composited here:
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser,
               PaintElementType type,
               const RectList& dirtyRects,
               const void* buffer,
               int width,
               int height) override;

  // The host's own handler.
  CefRefPtr<CefRenderHandler> hostHandler() const { return host; }

 private:
  // Where the popup goes in the kept view frame, in frame pixels, clipped; empty when nothing is
  // to be drawn (no popup pixels yet, or the popup lies outside the view).
  CefRect popupInFrame() const;
  // Hands the host the kept view with the popup over it (when open). `dirty` is what changed in
  // the view; the popup's old and new places are added when they differ, its place when
  // `popupRepainted`.
  void present(CefRefPtr<CefBrowser> browser, RectList dirty, bool popupRepainted);
  // Frees the kept frames.
  void release();

  const CefRefPtr<CefRenderHandler> host;
  const std::shared_ptr<BrowserEvents> events;

  // UI thread only.
  bool popupOpen = false;
  float scale = 1.0f;              // device scale, asked when the popup opens
  CefRect popupRect;               // view coordinates, as CEF last reported it
  std::vector<uint32_t> popup;     // popup pixels, popupWidth x popupHeight; empty until painted
  int popupWidth = 0;
  int popupHeight = 0;
  std::vector<uint32_t> view;      // the last view frame while a popup is open; empty otherwise
  int viewWidth = 0;
  int viewHeight = 0;
  std::vector<uint32_t> under;     // the view's pixels under the popup while the host reads
  CefRect drawnRect;               // where the host's last frame shows the popup; empty: nowhere
  bool presenting = false;         // inside the host's OnPaint with `view`

  IMPLEMENT_REFCOUNTING(PopupCompositor);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_POPUPCOMPOSITOR_H_
