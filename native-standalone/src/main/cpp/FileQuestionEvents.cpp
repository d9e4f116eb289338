// The file choosers and downloads of RemoteBrowserEvents: questions sent to a host that subscribed
// to them, as requests nothing waits for. Payloads start with the question id; texts are
// percent-encoded UTF-8 (they may hold "|", CR or LF), numbers decimal, flags t/f:
//   "browser_onFileDialog_" + id:      questionId|mode|title|defaultPath[|acceptFilter...]
//       and, to a host that also subscribed to "filetypes", after the N filters N extension fields
//       (each filter's extensions joined by ';') and N descriptions (either may be empty): a host
//       reading the filters alone needs the subscription to keep seeing them alone.
//   "browser_onBeforeDownload_" + id:  questionId|<item>|suggestedName
//   "browser_onDownloadUpdated_" + id: questionId|<item>   (questionId 0 once it ended)
// with <item> = downloadId|url|suggestedName|mimeType|fullPath|receivedBytes|totalBytes|
// percentComplete|inProgress|complete|canceled (totalBytes and percentComplete -1 when unknown).
// The host answers with "browser_answer_" (PageCommands.h).
#include <string>

#include "PageCommands.h"

namespace tavrel {

namespace {

const char* flagOf(bool value) {
  return value ? "t" : "f";
}

std::string encoded(const CefString& text) {
  return percentEncode(text.ToString());
}

std::string itemFields(const DownloadSnapshot& item) {
  return std::to_string(item.id) + "|" + encoded(item.url) + "|" + encoded(item.suggestedName) +
         "|" + encoded(item.mimeType) + "|" + encoded(item.fullPath) + "|" +
         std::to_string(item.receivedBytes) + "|" + std::to_string(item.totalBytes) + "|" +
         std::to_string(item.percentComplete) + "|" + flagOf(item.inProgress) + "|" +
         flagOf(item.complete) + "|" + flagOf(item.canceled);
}

}  // namespace

bool RemoteBrowserEvents::onFileDialog(uint64_t questionId,
                                       cef_file_dialog_mode_t mode,
                                       const CefString& title,
                                       const CefString& defaultPath,
                                       const std::vector<CefString>& acceptFilters,
                                       const std::vector<CefString>& acceptExtensions,
                                       const std::vector<CefString>& acceptDescriptions) {
  if ((subscribed.load() & kFileDialogGroup) == 0)
    return false;
  std::string payload = std::to_string(questionId) + "|" + std::to_string(static_cast<int>(mode)) +
                        "|" + encoded(title) + "|" + encoded(defaultPath);
  for (const CefString& filter : acceptFilters)
    payload += "|" + encoded(filter);
  if ((subscribed.load() & kFileTypesGroup) != 0) {
    // One field per filter in each list, whatever the engine supplied.
    for (const std::vector<CefString>* list : {&acceptExtensions, &acceptDescriptions}) {
      for (size_t i = 0; i < acceptFilters.size(); ++i)
        payload += "|" + (i < list->size() ? encoded((*list)[i]) : std::string());
    }
  }
  send(kFileDialogGroup, "browser_onFileDialog_", payload);
  return true;
}

bool RemoteBrowserEvents::onBeforeDownload(uint64_t questionId,
                                           const DownloadSnapshot& item,
                                           const CefString& suggestedName) {
  if ((subscribed.load() & kDownloadGroup) == 0)
    return false;
  send(kDownloadGroup, "browser_onBeforeDownload_",
       std::to_string(questionId) + "|" + itemFields(item) + "|" + encoded(suggestedName));
  return true;
}

void RemoteBrowserEvents::onDownloadUpdated(uint64_t questionId, const DownloadSnapshot& item) {
  send(kDownloadGroup, "browser_onDownloadUpdated_",
       std::to_string(questionId) + "|" + itemFields(item));
}

}  // namespace tavrel
