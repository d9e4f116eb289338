// The page's file choosers and downloads as questions to the application.
#ifndef TAVREL_NATIVE_SHARED_FILEQUESTIONS_H_
#define TAVREL_NATIVE_SHARED_FILEQUESTIONS_H_

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "BrowserEvents.h"
#include "PendingQuestions.h"
#include "include/cef_dialog_handler.h"
#include "include/cef_download_handler.h"

namespace tavrel {

// CEF's dialog and download handlers of one browser client. Each file chooser, download target
// and running download becomes a question in the client's PendingQuestions, told to the events
// sink; the sink's answer (any thread, later) reaches CEF's callback once. A sink that does not
// take a question gets it cancelled: a chooser chooses nothing, a download is not kept.
//
// Thread safety: safe. CEF calls the handler methods on the UI thread; answers come on any
// thread. `downloads` is guarded by `lock`; neither CEF nor the sink is called with it held.
//
// The answers (FileQuestions.cpp): a file chooser takes accept with its paths (one, the first,
// unless the mode is FILE_DIALOG_OPEN_MULTIPLE; empty paths are dropped; none left is a cancel),
// and a withdrawn one is cancelled. A download target takes accept with one path; anything else,
// and a withdrawal, cancels the download. A running download's question takes a cancel (accept
// false); accept true only closes the question.
class FileQuestions : public CefDialogHandler, public CefDownloadHandler {
 public:
  // Shares `questions` with the client that files its other questions there, so the table lives
  // as long as CEF holds this handler, whatever the order of their releases.
  FileQuestions(std::shared_ptr<PendingQuestions> questions, std::shared_ptr<BrowserEvents> events);

  FileQuestions(const FileQuestions&) = delete;
  FileQuestions& operator=(const FileQuestions&) = delete;

  // CefDialogHandler methods (UI thread):
  bool OnFileDialog(CefRefPtr<CefBrowser> browser,
                    FileDialogMode mode,
                    const CefString& title,
                    const CefString& defaultFilePath,
                    const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions,
                    CefRefPtr<CefFileDialogCallback> callback) override;

  // CefDownloadHandler methods (UI thread):
  bool OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> item,
                        const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // The snapshot of `item` a host receives.
  static DownloadSnapshot snapshotOf(CefDownloadItem& item);

 private:
  // The newest callback of a running download; its question cancels through it.
  struct RunningDownload {
    std::mutex lock;
    CefRefPtr<CefDownloadItemCallback> callback;  // guarded by `lock`
  };

  const std::shared_ptr<PendingQuestions> table;
  PendingQuestions& questions;  // *table
  const std::shared_ptr<BrowserEvents> events;
  // Running downloads by CEF's download id: the question id and the newest callback.
  std::map<uint32_t, std::pair<uint64_t, std::shared_ptr<RunningDownload>>> downloads;
  std::mutex lock;

  IMPLEMENT_REFCOUNTING(FileQuestions);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_FILEQUESTIONS_H_
