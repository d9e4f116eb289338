// Browsers and their hosts.
#ifndef CEF_INCLUDE_CEF_BROWSER_H_
#define CEF_INCLUDE_CEF_BROWSER_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_drag_data.h"
#include "include/cef_devtools_message_observer.h"
#include "include/cef_frame.h"
#include "include/cef_registration.h"
#include "include/cef_request_context.h"
#include "include/cef_values.h"

class CefBrowserHost;
class CefClient;

// One browser. Methods may be called from any thread of the browser process.
class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  // History: what the main frame can walk to. Go* do nothing when there is nothing to walk to.
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  // Stops the load in progress, if any (the load then fails with ERR_ABORTED).
  virtual void StopLoad() = 0;
  // Unique (per process) positive identifier of this browser.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
};

// Hears how CefBrowserHost::PrintToPDF ended (UI thread): `ok` false when it failed (a page
// range that selects no page, a file that could not be written); `path` as given.
class CefPdfPrintCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnPdfPrintFinished(const CefString& path, bool ok) = 0;
};

// The browser-process side of a browser. Methods may be called from any thread of the browser
// process; their effect happens on the UI thread, in call order.
class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  typedef cef_drag_operations_mask_t DragOperationsMask;
  typedef cef_mouse_button_type_t MouseButtonType;
  typedef cef_paint_element_type_t PaintElementType;

  // Creates a browser asynchronously: returns at once, and the client's life-span handler receives
  // OnAfterCreated on the UI thread. Only windowless browsers are supported by this runtime.
  CEF_EXPORT static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                            const CefString& url, const CefBrowserSettings& settings,
                            CefRefPtr<CefDictionaryValue> extra_info,
                            CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Closes the browser; with `force_close` no unload handler can cancel it. The client's references
  // are released once the browser is destroyed.
  virtual void CloseBrowser(bool force_close) = 0;
  // Gives the browser keyboard focus (`focus` true) or takes it away. A windowless browser has no
  // window to be focused: the host says when its view has the focus.
  virtual void SetFocus(bool focus) = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual bool IsWindowRenderingDisabled() = 0;
  // Asks the render handler for the view rectangle again and repaints.
  virtual void WasResized() = 0;
  // Hidden: OnPaint stops and the engine stops producing frames; shown again, a whole frame is
  // painted at once.
  virtual void WasHidden(bool hidden) = 0;
  virtual void Invalidate(PaintElementType type) = 0;
  virtual void SendKeyEvent(const CefKeyEvent& event) = 0;
  virtual void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                                   int clickCount) = 0;
  virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) = 0;
  virtual void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) = 0;

  // Input-method composition, for the focused editable element (UTF-16 offsets). The stand-in
  // gives them bodies that do nothing, so browser fakes written before them keep compiling.
  // Starts or updates the composition: `text` shown underlined as `underlines` say, replacing
  // `replacement_range` of the existing text (InvalidRange: the selection), with the caret or
  // selection at `selection_range` inside the composition.
  virtual void ImeSetComposition(const CefString& text,
                                 const std::vector<CefCompositionUnderline>& underlines,
                                 const CefRange& replacement_range,
                                 const CefRange& selection_range) {}
  // Inserts `text` (ending any composition), replacing `replacement_range` when valid; the caret
  // moves `relative_cursor_pos` from the end of the inserted text.
  virtual void ImeCommitText(const CefString& text,
                             const CefRange& replacement_range,
                             int relative_cursor_pos) {}
  // Commits the composition as it stands.
  virtual void ImeFinishComposingText(bool keep_selection) {}
  // Drops the composition, leaving the text as it was before it.
  virtual void ImeCancelComposition() {}

  // Drag and drop with windowless rendering (view coordinates). Bodies that do nothing, like the
  // input-method calls above, so older browser fakes keep compiling.
  // Something dragged from outside entered the view with `drag_data` (which must carry no file
  // contents; file paths are fine).
  virtual void DragTargetDragEnter(CefRefPtr<CefDragData> drag_data,
                                   const CefMouseEvent& event,
                                   DragOperationsMask allowed_ops) {}
  // It moved over the view.
  virtual void DragTargetDragOver(const CefMouseEvent& event, DragOperationsMask allowed_ops) {}
  // It left the view.
  virtual void DragTargetDragLeave() {}
  // It was dropped on the view (the data of the DragTargetDragEnter before).
  virtual void DragTargetDrop(const CefMouseEvent& event) {}
  // The drag a CefRenderHandler::StartDragging began ended at (x, y) with `op`; when the view is
  // also the target, every DragTarget* call comes first.
  virtual void DragSourceEndedAt(int x, int y, DragOperationsMask op) {}
  // That drag is over; alone it cancels the drag.
  virtual void DragSourceSystemDragEnded() {}

  // The DevTools protocol, as a client of the page's own DevTools agent (bodies for fakes written
  // before them, as above). SendDevToolsMessage takes a UTF-8 JSON dictionary with "id", "method"
  // and optional "params"; true when called on the UI thread and submitted (a message that does not
  // read is dropped without a word). The result, and the events of the domains enabled, go to the
  // observers.
  virtual bool SendDevToolsMessage(const void* message, size_t message_size) { return false; }
  // The structured form; this runtime keeps no dictionary values, so it submits nothing (0).
  virtual int ExecuteDevToolsMethod(int message_id,
                                    const CefString& method,
                                    CefRefPtr<CefDictionaryValue> params) {
    return 0;
  }
  // The observer hears every message of this browser's agent until the registration goes.
  virtual CefRefPtr<CefRegistration> AddDevToolsMessageObserver(
      CefRefPtr<CefDevToolsMessageObserver> observer) {
    return nullptr;
  }

  // Zoom: 0.0 is 100%, each level a factor of 1.2 (level = log(factor) / log(1.2)). The page lays
  // itself out at the view size divided by the factor. GetZoomLevel on the UI thread.
  virtual double GetZoomLevel() { return 0.0; }
  virtual void SetZoomLevel(double zoomLevel) {}

  // Finds `searchText` in the page: a new search, or with `findNext` the next (`forward`) or
  // previous match of the same one. The client's find handler hears the count and the active
  // match. StopFinding ends it; `clearSelection` drops the active match's selection.
  virtual void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) {}
  virtual void StopFinding(bool clearSelection) {}

  // The most OnPaint calls per second (1 to 60; a rate outside is clamped, as CEF does). Until
  // one is set (here or by CefBrowserSettings.windowless_frame_rate at creation) the stand-in
  // paints every frame its engine makes, at most the display's 60 a second.
  virtual int GetWindowlessFrameRate() { return 60; }
  virtual void SetWindowlessFrameRate(int frame_rate) {}

  // Mutes the page's audio: its media elements and audio contexts, also those made later.
  virtual void SetAudioMuted(bool mute) {}
  virtual bool IsAudioMuted() { return false; }

  // Prints the page to the PDF file `path` (absolute); `callback` (may be null) hears the end.
  // The file appears whole or not at all.
  virtual void PrintToPDF(const CefString& path,
                          const CefPdfPrintSettings& settings,
                          CefRefPtr<CefPdfPrintCallback> callback) {}
};

#endif  // CEF_INCLUDE_CEF_BROWSER_H_
