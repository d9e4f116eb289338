/*
 * Turns CEF's file-chooser and download prompts into questions in a shared PendingQuestions table,
 * reports them through BrowserEvents, and runs the CEF callback when the host answers. When there
 * is no event sink or it refuses an event, the question is withdrawn at once. Running downloads
 * are kept in `downloads` by CEF download id, each with its question id and a RunningDownload
 * holding the latest cancel callback. A host answer with accept false can then cancel a download
 * still in progress. Texts that come from pages pass through pageTextForEvent before events see
 * them.
 */
#include "FileQuestions.h"
#include "PageText.h"

#include <string>
#include <utility>

#include "include/base/cef_logging.h"

namespace tavrel {

// `questions` refers to the object `table` shares ownership of, so it stays valid while this
// object holds `table`.
FileQuestions::FileQuestions(std::shared_ptr<PendingQuestions> questions,
                             std::shared_ptr<BrowserEvents> events)
    : table(std::move(questions)), questions(*table), events(std::move(events)) {}

// A total of 0 or less becomes -1. An interrupted download counts as canceled, and inProgress is
// false once complete or canceled, whatever CEF's own flag says. fullPath is the application's
// choice and is copied unfiltered.
DownloadSnapshot FileQuestions::snapshotOf(CefDownloadItem& item) {
  DownloadSnapshot s;
  s.id = item.GetId();
  s.url = pageTextForEvent(item.GetURL());
  s.suggestedName = pageTextForEvent(item.GetSuggestedFileName());
  s.mimeType = pageTextForEvent(item.GetMimeType());
  s.fullPath = item.GetFullPath();
  s.receivedBytes = item.GetReceivedBytes();
  s.totalBytes = item.GetTotalBytes() > 0 ? item.GetTotalBytes() : -1;
  s.percentComplete = item.GetPercentComplete();
  s.complete = item.IsComplete();
  s.canceled = item.IsCanceled() || item.IsInterrupted();
  s.inProgress = item.IsInProgress() && !s.complete && !s.canceled;
  return s;
}

bool FileQuestions::OnFileDialog(CefRefPtr<CefBrowser>,
                                 FileDialogMode mode,
                                 const CefString& title,
                                 const CefString& defaultFilePath,
                                 const std::vector<CefString>& acceptFilters,
                                 const std::vector<CefString>& acceptExtensions,
                                 const std::vector<CefString>& acceptDescriptions,
                                 CefRefPtr<CefFileDialogCallback> callback) {
  const bool multiple = mode == FILE_DIALOG_OPEN_MULTIPLE;
  const uint64_t id = questions.add(
      QuestionKind::kFileDialog,
      [callback, multiple](const QuestionAnswer& answer) {
        std::vector<CefString> paths;
        // Empty paths are dropped, so an acceptance with only empty paths cancels the chooser.
        for (const std::string& path : answer.paths) {
          if (!path.empty())
            paths.emplace_back(path);
        }
        if (!multiple && paths.size() > 1) {
          LOG(WARNING) << "file chooser answered with " << paths.size()
                       << " paths for a single choice; the first is taken";
          paths.resize(1);
        }
        if (answer.accept && !paths.empty())
          callback->Continue(paths);
        else
          callback->Cancel();
      },
      [callback] { callback->Cancel(); });
  // True is returned in every case, so CEF never shows its own chooser; a refused question is
  // withdrawn instead.
  if (!events || !events->onFileDialog(id, mode, pageTextForEvent(title),
                                       pageTextForEvent(defaultFilePath),
                                       pageTextsForEvent(acceptFilters),
                                       pageTextsForEvent(acceptExtensions),
                                       pageTextsForEvent(acceptDescriptions))) {
    if (questions.withdraw(id))
      LOG(INFO) << "file chooser cancelled: the application does not take it";
  }
  return true;
}

bool FileQuestions::OnBeforeDownload(CefRefPtr<CefBrowser>,
                                     CefRefPtr<CefDownloadItem> item,
                                     const CefString& suggestedName,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  const DownloadSnapshot snapshot = snapshotOf(*item);
  // The callback is released unexecuted on a cancel or withdrawal, which cancels the download.
  auto held = std::make_shared<CefRefPtr<CefBeforeDownloadCallback>>(callback);
  const uint64_t id = questions.add(
      QuestionKind::kBeforeDownload,
      [held](const QuestionAnswer& answer) {
        CefRefPtr<CefBeforeDownloadCallback> cb;
        // Swapping leaves the slot empty; `cb` releases the callback when the handler returns
        // unless Continue ran.
        cb.swap(*held);
        if (!answer.accept || answer.paths.empty() || answer.paths[0].empty())
          return;
        if (answer.paths[0].find('\0') != std::string::npos) {
          // The system would write the file at the part before the NUL.
          LOG(WARNING) << "download target refused: its path holds a NUL character; the "
                          "download is cancelled";
          return;
        }
        // The chosen path is used as it is, with no save dialog shown.
        cb->Continue(CefString(answer.paths[0]), false);
      },
      [held] { *held = nullptr; });
  // The function drops its own reference so `held` holds the only one, and emptying it releases
  // the callback.
  callback = nullptr;
  if (!events || !events->onBeforeDownload(id, snapshot, pageTextForEvent(suggestedName))) {
    if (questions.withdraw(id))
      LOG(INFO) << "download of " << pageTextForLog(snapshot.url)
                << " cancelled: the application does not take it";
  }
  return true;
}

// The first in-progress update for an id creates a RunningDownload and a kDownload question. Later
// updates refresh its callback, and the first update that is not in progress removes the entry. An
// unknown id that is not in progress is only reported, with question id 0.
void FileQuestions::OnDownloadUpdated(CefRefPtr<CefBrowser>,
                                      CefRefPtr<CefDownloadItem> item,
                                      CefRefPtr<CefDownloadItemCallback> callback) {
  const DownloadSnapshot snapshot = snapshotOf(*item);
  uint64_t questionId = 0;
  std::shared_ptr<RunningDownload> running;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = downloads.find(snapshot.id);
    if (it != downloads.end()) {
      questionId = it->second.first;
      running = it->second.second;
      if (!snapshot.inProgress)
        downloads.erase(it);
    } else if (snapshot.inProgress) {
      running = std::make_shared<RunningDownload>();
      fresh = true;
    }
  }
  if (running) {
    std::lock_guard<std::mutex> guard(running->lock);
    // The callback is cleared once the download stops, so a late refusal from the host cancels
    // nothing.
    running->callback = snapshot.inProgress ? callback : nullptr;
  }
  if (fresh) {
    // The question is added outside `lock` and has no cancel handler; declining it cancels through
    // the current callback.
    questionId = questions.add(
        QuestionKind::kDownload,
        [running](const QuestionAnswer& answer) {
          if (answer.accept)
            return;
          CefRefPtr<CefDownloadItemCallback> cb;
          {
            std::lock_guard<std::mutex> guard(running->lock);
            cb = running->callback;
          }
          if (cb)
            cb->Cancel();
        },
        nullptr);
    std::lock_guard<std::mutex> guard(lock);
    downloads[snapshot.id] = {questionId, running};
  } else if (!snapshot.inProgress && questionId != 0) {
    // It ended: nothing is left to cancel. The last update tells the host so.
    questions.withdraw(questionId);
  }
  if (events)
    events->onDownloadUpdated(snapshot.inProgress ? questionId : 0, snapshot);
}

}  // namespace tavrel
