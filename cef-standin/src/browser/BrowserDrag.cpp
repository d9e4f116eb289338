// A browser's drags: CefBrowserHost's DragTarget*/DragSource* calls go to the engine view in call
// order; the view's drags out of the page and drop answers go to the render handler.
#include <vector>

#include "browser/BrowserImpl.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

// CefDragData's values the engines use; file contents are not part of a drag into the page.
DragPayload payloadOf(const CefRefPtr<CefDragData>& data) {
  // A null drag gives an empty payload, so the view still gets the enter.
  DragPayload payload;
  if (!data)
    return payload;
  payload.linkUrl = data->GetLinkURL().ToString();
  payload.linkTitle = data->GetLinkTitle().ToString();
  payload.fragmentText = data->GetFragmentText().ToString();
  payload.fragmentHtml = data->GetFragmentHtml().ToString();
  payload.fragmentBaseUrl = data->GetFragmentBaseURL().ToString();
  std::vector<CefString> paths;
  std::vector<CefString> names;
  data->GetFilePaths(paths);
  data->GetFileNames(names);
  // Paths drive the loop. Missing names are padded with empty strings and extra names are dropped,
  // so both vectors have the same length.
  for (size_t i = 0; i < paths.size(); ++i) {
    payload.filePaths.push_back(paths[i].ToString());
    payload.fileNames.push_back(i < names.size() ? names[i].ToString() : std::string());
  }
  return payload;
}

}  // namespace

void BrowserImpl::DragTargetDragEnter(CefRefPtr<CefDragData> drag_data,
                                      const CefMouseEvent& event,
                                      DragOperationsMask allowed_ops) {
  DragPayload payload = payloadOf(drag_data);
  // Coordinates are copied now because the event is only a reference for this call, and the task
  // runs later.
  const int x = event.x, y = event.y;
  const uint32_t modifiers = event.modifiers;
  postToView([payload, x, y, modifiers, allowed_ops](EngineView& page) {
    // The operations mask is passed as CEF's bit values, unchanged.
    page.dragTargetEnter(payload, x, y, modifiers, static_cast<uint32_t>(allowed_ops));
  });
}

void BrowserImpl::DragTargetDragOver(const CefMouseEvent& event, DragOperationsMask allowed_ops) {
  const int x = event.x, y = event.y;
  const uint32_t modifiers = event.modifiers;
  postToView([x, y, modifiers, allowed_ops](EngineView& page) {
    page.dragTargetOver(x, y, modifiers, static_cast<uint32_t>(allowed_ops));
  });
}

void BrowserImpl::DragTargetDragLeave() {
  postToView([](EngineView& page) { page.dragTargetLeave(); });
}

void BrowserImpl::DragTargetDrop(const CefMouseEvent& event) {
  const int x = event.x, y = event.y;
  const uint32_t modifiers = event.modifiers;
  postToView([x, y, modifiers](EngineView& page) { page.dragTargetDrop(x, y, modifiers); });
}

void BrowserImpl::DragSourceEndedAt(int x, int y, DragOperationsMask op) {
  // Tells the view where a drag that the page started ended and which operation the target took.
  postToView([x, y, op](EngineView& page) {
    page.dragSourceEndedAt(x, y, static_cast<uint32_t>(op));
  });
}

void BrowserImpl::DragSourceSystemDragEnded() {
  postToView([](EngineView& page) { page.dragSourceSystemDragEnded(); });
}

// Returns false without a render handler, so the view knows no drag began. Only link and fragment
// values are carried out; the payload's file lists are not set on the drag data.
bool BrowserImpl::startDragging(const DragPayload& data, uint32_t allowedOps, int x, int y) {
  CefRefPtr<CefRenderHandler> handler = renderHandler();
  if (!handler)
    return false;
  CefRefPtr<CefDragData> dragData = CefDragData::Create();
  dragData->SetLinkURL(data.linkUrl);
  dragData->SetLinkTitle(data.linkTitle);
  dragData->SetFragmentText(data.fragmentText);
  dragData->SetFragmentHtml(data.fragmentHtml);
  dragData->SetFragmentBaseURL(data.fragmentBaseUrl);
  // CEF gives the drag's start in screen coordinates.
  int screenX = x, screenY = y;
  handler->GetScreenPoint(this, x, y, screenX, screenY);
  return handler->StartDragging(this, dragData,
                                static_cast<cef_drag_operations_mask_t>(allowedOps), screenX,
                                screenY);
}

void BrowserImpl::updateDragCursor(uint32_t operation) {
  // The operation is cast to CEF's mask as it is. Without a render handler, the update is dropped.
  if (CefRefPtr<CefRenderHandler> handler = renderHandler())
    handler->UpdateDragCursor(this, static_cast<cef_drag_operations_mask_t>(operation));
}

}  // namespace cefstandin
