// What a drag carries, in the hosts' terms: CefDragData's link, fragment and file paths as UTF-8,
// so neither host handles CefDragData itself.
#ifndef TAVREL_NATIVE_SHARED_DRAGCONTENT_H_
#define TAVREL_NATIVE_SHARED_DRAGCONTENT_H_

#include <string>
#include <vector>

#include "include/cef_drag_data.h"

namespace tavrel {

// A plain value; any thread.
struct DragContent {
  std::string linkUrl;
  std::string linkTitle;
  std::string fragmentText;
  std::string fragmentHtml;
  std::string fragmentBaseUrl;
  std::vector<std::string> filePaths;  // absolute paths of files dragged into the page

  // True when it carries nothing a page could take (no link, text, HTML or file).
  bool empty() const {
    return linkUrl.empty() && fragmentText.empty() && fragmentHtml.empty() && filePaths.empty();
  }
};

// A new CefDragData holding `content` (its files added with their paths, no display names).
CefRefPtr<CefDragData> toCefDragData(const DragContent& content);
// The link, fragment and file paths of `data` (null: empty).
DragContent fromCefDragData(const CefRefPtr<CefDragData>& data);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_DRAGCONTENT_H_
