// The file choosers and downloads of a browser's page, handed to the client's CefDialogHandler and
// CefDownloadHandler. CEF's callbacks may be executed on any thread: each posts its effect to the
// UI thread, where the engine takes it.
#include <atomic>
#include "LogText.h"
#include <string>
#include <utility>
#include <vector>

#include "Runtime.h"
#include "browser/BrowserImpl.h"
#include "browser/FileTypes.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

// Counter shared by the whole process. Zero is skipped: after 0xFFFFFFFF the increment wraps to 0,
// and a second increment gives 1.
uint32_t nextDownloadId() {
  static std::atomic<uint32_t> last{0};
  uint32_t id = ++last;
  if (id == 0)
    id = ++last;
  return id;
}

namespace {

// Thread safety: safe; `done` makes the first Continue or Cancel the only one. Released without
// either, it cancels, so a chooser whose client dropped its callback does not stay open forever.
class FileDialogCallbackImpl : public CefFileDialogCallback {
 public:
  explicit FileDialogCallbackImpl(FileChooserAnswer answer) : answer(std::move(answer)) {}
  // Releasing the callback without an answer cancels. If an answer already came, `finish` ignores
  // this call.
  ~FileDialogCallbackImpl() override { finish(false, {}); }

  FileDialogCallbackImpl(const FileDialogCallbackImpl&) = delete;
  FileDialogCallbackImpl& operator=(const FileDialogCallbackImpl&) = delete;

  // Paths are converted to UTF-8 on the calling thread, before the answer is posted.
  void Continue(const std::vector<CefString>& filePaths) override {
    std::vector<std::string> paths;
    for (const CefString& path : filePaths)
      paths.push_back(path.ToString());
    finish(true, std::move(paths));
  }
  void Cancel() override { finish(false, {}); }

 private:
  // The `exchange` lets only the first caller through. The answer is moved out, so the callback
  // holds nothing after that. The answer runs on the UI thread; if postUiTask fails, it is
  // dropped.
  void finish(bool chosen, std::vector<std::string> paths) {
    if (done.exchange(true))
      return;
    FileChooserAnswer run = std::move(answer);
    postUiTask([run, chosen, paths = std::move(paths)] { run(chosen, paths); });
  }

  std::atomic<bool> done{false};
  FileChooserAnswer answer;  // moved out by the one finish() that runs

  IMPLEMENT_REFCOUNTING(FileDialogCallbackImpl);
};

// Thread safety: safe, as above. Released without Continue, it cancels the download.
class BeforeDownloadCallbackImpl : public CefBeforeDownloadCallback {
 public:
  explicit BeforeDownloadCallbackImpl(std::shared_ptr<DownloadControl> control)
      : control(std::move(control)) {}
  // An unanswered callback finishes with an empty path, which means cancel.
  ~BeforeDownloadCallbackImpl() override { finish(std::string()); }

  BeforeDownloadCallbackImpl(const BeforeDownloadCallbackImpl&) = delete;
  BeforeDownloadCallbackImpl& operator=(const BeforeDownloadCallbackImpl&) = delete;

  void Continue(const CefString& downloadPath, bool showDialog) override {
    if (showDialog)
      LOG(WARNING) << "a windowless browser shows no download dialog; the download is cancelled";
    // Asking for a dialog counts as a cancel and is passed on as an empty path.
    finish(showDialog ? std::string() : downloadPath.ToString());
  }
  // The handler refused the download.
  void refuse() { finish(std::string()); }

 private:
  // An empty path cancels; any other path becomes the download's target. Either way, the control
  // is used on the UI thread.
  void finish(const std::string& path) {
    if (done.exchange(true))
      return;
    std::shared_ptr<DownloadControl> target = control;
    postUiTask([target, path] {
      if (path.empty())
        target->cancel();
      else
        target->setTarget(path);
    });
  }

  std::atomic<bool> done{false};
  const std::shared_ptr<DownloadControl> control;

  IMPLEMENT_REFCOUNTING(BeforeDownloadCallbackImpl);
};

// Thread safety: safe; the control is called on the UI thread only.
class DownloadItemCallbackImpl : public CefDownloadItemCallback {
 public:
  explicit DownloadItemCallbackImpl(std::shared_ptr<DownloadControl> control)
      : control(std::move(control)) {}

  DownloadItemCallbackImpl(const DownloadItemCallbackImpl&) = delete;
  DownloadItemCallbackImpl& operator=(const DownloadItemCallbackImpl&) = delete;

  // Cancel is posted to the UI thread. Pause only logs, and Resume does nothing, because the
  // download never pauses.
  void Cancel() override {
    std::shared_ptr<DownloadControl> target = control;
    if (target)
      postUiTask([target] { target->cancel(); });
  }
  void Pause() override { LOG(WARNING) << "pausing a download is not supported; it goes on"; }
  void Resume() override {}

 private:
  const std::shared_ptr<DownloadControl> control;

  IMPLEMENT_REFCOUNTING(DownloadItemCallbackImpl);
};

// A copy of the download's state; safe on any thread.
class DownloadItemImpl : public CefDownloadItem {
 public:
  explicit DownloadItemImpl(const DownloadState& state) : state(state) {}

  DownloadItemImpl(const DownloadItemImpl&) = delete;
  DownloadItemImpl& operator=(const DownloadItemImpl&) = delete;

  bool IsValid() override { return true; }
  bool IsInProgress() override { return state.inProgress; }
  bool IsComplete() override { return state.complete; }
  bool IsCanceled() override { return state.canceled; }
  bool IsInterrupted() override { return state.interrupted; }
  int64_t GetCurrentSpeed() override { return state.currentSpeed; }
  // Gives 100 once complete and -1 when the total is unknown (0 or less). Otherwise it divides
  // whole bytes: 512 of 2048 gives 25, and 1 of 3 gives 33.
  int GetPercentComplete() override {
    if (state.complete)
      return 100;
    if (state.totalBytes <= 0)
      return -1;
    return static_cast<int>(state.receivedBytes * 100 / state.totalBytes);
  }
  int64_t GetTotalBytes() override { return state.totalBytes; }
  int64_t GetReceivedBytes() override { return state.receivedBytes; }
  CefString GetFullPath() override { return CefString(state.fullPath); }
  uint32_t GetId() override { return state.id; }
  CefString GetURL() override { return CefString(state.url); }
  // The state keeps a single URL, so the original URL is the same as the current one.
  CefString GetOriginalUrl() override { return CefString(state.url); }
  CefString GetSuggestedFileName() override { return CefString(state.suggestedName); }
  CefString GetContentDisposition() override { return CefString(state.contentDisposition); }
  CefString GetMimeType() override { return CefString(state.mimeType); }

 private:
  const DownloadState state;

  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

}  // namespace

// Each accept filter becomes three entries at the same index: the filter, its extensions, and its
// description from acceptTypeOf.
void BrowserImpl::fileChooser(const FileChooserRequest& request, FileChooserAnswer answer) {
  CefRefPtr<CefClient> c = client();
  CefRefPtr<CefDialogHandler> handler = c ? c->GetDialogHandler() : nullptr;
  CefRefPtr<FileDialogCallbackImpl> callback = new FileDialogCallbackImpl(std::move(answer));
  std::vector<CefString> filters, extensions, descriptions;
  for (const std::string& filter : request.acceptFilters) {
    const AcceptType type = acceptTypeOf(filter);
    filters.emplace_back(filter);
    extensions.emplace_back(type.extensions);
    descriptions.emplace_back(type.description);
  }
  // A missing handler or a false return cancels at once. When the handler takes the callback,
  // releasing it unanswered also cancels.
  if (!handler || !handler->OnFileDialog(this, request.mode, CefString(request.title),
                                         CefString(request.defaultPath), filters, extensions,
                                         descriptions, callback)) {
    // A windowless browser has no dialog of its own to show.
    callback->Cancel();
  }
}

void BrowserImpl::downloadBegins(const DownloadState& state,
                                 std::shared_ptr<DownloadControl> control) {
  CefRefPtr<CefClient> c = client();
  CefRefPtr<CefDownloadHandler> handler = c ? c->GetDownloadHandler() : nullptr;
  // A refused download is cancelled synchronously, before it is recorded in `downloads`, so none
  // of its updates are forwarded.
  if (!handler || closed || !handler->CanDownload(this, CefString(state.url), CefString("GET"))) {
    LOG(INFO) << "download of " << logText(state.url) << " cancelled: nobody takes it";
    control->cancel();
    return;
  }
  // Recorded under its id before the handler is asked, so downloadUpdated can find it.
  downloads[state.id] = control;
  CefRefPtr<BeforeDownloadCallbackImpl> callback = new BeforeDownloadCallbackImpl(control);
  if (!handler->OnBeforeDownload(this, new DownloadItemImpl(state), CefString(state.suggestedName),
                                 callback)) {
    // A false return refuses the download, which posts a cancel. A handler that returns true but
    // drops the callback gets a cancel when the callback is released.
    callback->refuse();
  }
}

// Updates for ids not in `downloads` are ignored: those already refused, and those whose final
// update has passed.
void BrowserImpl::downloadUpdated(const DownloadState& state) {
  auto it = downloads.find(state.id);
  if (it == downloads.end())
    return;
  std::shared_ptr<DownloadControl> control = it->second;
  // The first update that is no longer in progress removes the entry, so later updates are
  // ignored. The handler still gets this final one.
  if (!state.inProgress)
    downloads.erase(it);
  CefRefPtr<CefClient> c = client();
  if (CefRefPtr<CefDownloadHandler> handler = c ? c->GetDownloadHandler() : nullptr) {
    // Each update gets a fresh item snapshot and a callback sharing the same control, so Cancel
    // from any of them reaches the download.
    handler->OnDownloadUpdated(this, new DownloadItemImpl(state),
                               new DownloadItemCallbackImpl(control));
  }
}

}  // namespace cefstandin
