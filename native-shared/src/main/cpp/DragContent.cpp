/*
 * Converts drag content both ways between the hosts' UTF-8 DragContent and CEF's CefDragData,
 * copying the link, fragment and file-path fields one by one.
 */
#include "DragContent.h"

namespace tavrel {

CefRefPtr<CefDragData> toCefDragData(const DragContent& content) {
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetLinkURL(content.linkUrl);
  data->SetLinkTitle(content.linkTitle);
  data->SetFragmentText(content.fragmentText);
  data->SetFragmentHtml(content.fragmentHtml);
  data->SetFragmentBaseURL(content.fragmentBaseUrl);
  // Each file is added with an empty display name.
  for (const std::string& path : content.filePaths)
    data->AddFile(path, CefString());
  return data;
}

DragContent fromCefDragData(const CefRefPtr<CefDragData>& data) {
  DragContent content;
  // A null drag gives an empty DragContent.
  if (!data)
    return content;
  content.linkUrl = data->GetLinkURL().ToString();
  content.linkTitle = data->GetLinkTitle().ToString();
  content.fragmentText = data->GetFragmentText().ToString();
  content.fragmentHtml = data->GetFragmentHtml().ToString();
  content.fragmentBaseUrl = data->GetFragmentBaseURL().ToString();
  std::vector<CefString> paths;
  // File paths are copied only when CEF reports that it returned them.
  if (data->GetFilePaths(paths)) {
    for (const CefString& path : paths)
      content.filePaths.push_back(path.ToString());
  }
  return content;
}

}  // namespace tavrel
