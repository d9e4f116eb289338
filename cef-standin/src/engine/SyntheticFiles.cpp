/*
 * Recognizes two trigger scripts and turns them into host calls: a file chooser whose answer
 * becomes the page title, and a download whose bytes come from downloadByte. run matches the
 * trigger, and queryParams and numberOr read its query. beginDownload builds a DownloadState,
 * wraps it in a SyntheticDownload and hands it to the host. Once the host picks the target through
 * setTarget, writePiece posts itself as one UI task per chunk into a StagingFile and reports each
 * step through the SyntheticFiles' current host. detach clears that host and abandons live
 * downloads, so later reports and chooser answers come to nothing.
 */
#include "engine/SyntheticFiles.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Runtime.h"
#include "engine/DownloadFiles.h"
#include "engine/FileUrl.h"
#include "include/base/cef_logging.h"

namespace cefstandin {
namespace synthetic {

namespace {

constexpr char kChooserTrigger[] = "tavrel-synthetic:file-chooser";
constexpr char kDownloadTrigger[] = "tavrel-synthetic:download";
// 1 << 30 bytes, the 1 GiB cap on a download's size.
constexpr int64_t kMaxDownload = int64_t{1} << 30;

// The query's parameters, percent-decoded; a bad escape leaves the value as written.
std::map<std::string, std::string> queryParams(const std::string& query) {
  std::map<std::string, std::string> params;
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos)
      end = query.size();
    const std::string param = query.substr(start, end - start);
    const size_t eq = param.find('=');
    const std::string key = param.substr(0, eq);
    const std::string raw = eq == std::string::npos ? std::string() : param.substr(eq + 1);
    std::string value = raw;
    try {
      value = percentDecode(raw);
    } catch (const std::exception&) {
    }
    // emplace keeps the first value of a repeated key. A parameter without "=" gets an empty
    // value, and keys are never percent-decoded.
    params.emplace(key, value);
    start = end + 1;
  }
  return params;
}

int64_t numberOr(const std::map<std::string, std::string>& params,
                 const char* key,
                 int64_t fallback) {
  auto it = params.find(key);
  if (it == params.end() || it->second.empty())
    return fallback;
  try {
    // stoll reads a leading number, so "12abc" gives 12. Text with no number, or one outside the
    // int64 range, lands in the catch and gives the fallback.
    return std::stoll(it->second);
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

// One download; UI thread only. Held by the host's callbacks (as its DownloadControl) and by
// its posted pieces; the view keeps it weakly to cancel it when closing.
class SyntheticDownload : public DownloadControl,
                          public std::enable_shared_from_this<SyntheticDownload> {
 public:
  SyntheticDownload(std::weak_ptr<SyntheticFiles> files, DownloadState state, int64_t stallAt)
      : files(std::move(files)), state(std::move(state)), stallAt(stallAt) {}

  void setTarget(const std::string& path) override {
    // Only the first target of a running download counts; a repeated call, or one after the
    // download ended, is ignored.
    if (!state.inProgress || !state.fullPath.empty())
      return;
    state.fullPath = path;
    const std::string error = staging.create(path);
    if (!error.empty()) {
      LOG(WARNING) << "download " << state.id << " failed: " << error;
      // A staging file that cannot be created ends the download as interrupted before any byte is
      // written.
      end(false, true);
      return;
    }
    // This is the first update, with 0 bytes, sent before any piece is posted.
    report();
    schedule();
  }

  void cancel() override {
    // A finished, failed or already cancelled download ignores the cancel.
    if (!state.inProgress)
      return;
    staging.discard();
    end(true, false);
  }

  // The view closed: nothing of the download is kept and nobody is told.
  void abandon() {
    staging.discard();
    // No report is made here, so the host gets no final update.
    state.inProgress = false;
  }

 private:
  void schedule() {
    // The task holds only a weak pointer, so once every owner has released the download, its
    // pending piece does nothing.
    std::weak_ptr<SyntheticDownload> weak = shared_from_this();
    postUiTask([weak] {
      if (std::shared_ptr<SyntheticDownload> self = weak.lock())
        self->writePiece();
    });
  }

  void writePiece() {
    if (!state.inProgress)
      return;
    // With stall=20000 and 16384-byte chunks, writing stops at 32768 bytes. No task is posted, so
    // only cancel or abandon ends it.
    if (stallAt > 0 && state.receivedBytes >= stallAt)
      return;  // waits in progress until cancelled
    const int64_t left = state.totalBytes - state.receivedBytes;
    // The last piece is the remainder: 100000 bytes give six 16384-byte pieces and one of 1696. A
    // size of 0 writes an empty piece and commits at once.
    const size_t size = static_cast<size_t>(std::min<int64_t>(left, kDownloadChunk));
    std::vector<unsigned char> piece(size);
    for (size_t i = 0; i < size; ++i)
      piece[i] = downloadByte(static_cast<uint64_t>(state.receivedBytes) + i);
    std::string error = staging.write(piece.data(), piece.size());
    if (error.empty()) {
      state.receivedBytes += static_cast<int64_t>(size);
      if (state.receivedBytes < state.totalBytes) {
        report();
        schedule();
        return;
      }
      // Commit comes only after the last piece; a failing write or commit falls through to the
      // interrupted path below.
      error = staging.commit();
    }
    if (!error.empty()) {
      LOG(WARNING) << "download " << state.id << " failed: " << error;
      staging.discard();
      end(false, true);
      return;
    }
    state.inProgress = false;
    state.complete = true;
    report();
  }

  void end(bool canceled, bool interrupted) {
    state.inProgress = false;
    state.canceled = canceled;
    state.interrupted = interrupted;
    report();
  }

  void report() {
    // After detach the owner's host is null, so updates stop without notice.
    std::shared_ptr<SyntheticFiles> owner = files.lock();
    if (ViewHost* host = owner ? owner->viewHost() : nullptr)
      host->downloadUpdated(state);
  }

  const std::weak_ptr<SyntheticFiles> files;
  DownloadState state;
  const int64_t stallAt;
  StagingFile staging;
};

bool SyntheticFiles::run(const std::string& code) {
  if (!host)
    return false;
  auto matches = [&code](const char* trigger, std::string& query) {
    const std::string prefix(trigger);
    if (code.compare(0, prefix.size(), prefix) != 0)
      return false;
    const std::string rest = code.substr(prefix.size());
    // The trigger must end the code or be followed by '?', so "tavrel-synthetic:downloads" matches
    // nothing and counts as another script.
    if (!rest.empty() && rest[0] != '?')
      return false;
    query = rest.empty() ? std::string() : rest.substr(1);
    return true;
  };
  std::string query;
  if (matches(kChooserTrigger, query)) {
    openFileChooser(query);
    return true;
  }
  if (matches(kDownloadTrigger, query)) {
    beginDownload(query);
    return true;
  }
  return false;
}

void SyntheticFiles::detach() {
  host = nullptr;
  for (const std::weak_ptr<SyntheticDownload>& weak : downloads) {
    if (std::shared_ptr<SyntheticDownload> download = weak.lock())
      download->abandon();
  }
  downloads.clear();
}

void SyntheticFiles::openFileChooser(const std::string& query) {
  const std::map<std::string, std::string> params = queryParams(query);
  FileChooserRequest request;
  const int64_t mode = numberOr(params, "mode", 0);
  request.mode =
      mode >= 0 && mode <= 3 ? static_cast<cef_file_dialog_mode_t>(mode) : FILE_DIALOG_OPEN;
  auto text = [&params](const char* key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  };
  request.title = text("title");
  request.defaultPath = text("path");
  const std::string accept = text("accept");
  size_t start = 0;
  // Empty pieces are skipped: "a,,b," gives the filters "a" and "b". After the trailing comma,
  // start passes the size and the loop ends.
  while (!accept.empty() && start <= accept.size()) {
    size_t end = accept.find(',', start);
    if (end == std::string::npos)
      end = accept.size();
    if (end > start)
      request.acceptFilters.push_back(accept.substr(start, end - start));
    start = end + 1;
  }
  std::weak_ptr<SyntheticFiles> weak = shared_from_this();
  host->fileChooser(request, [weak](bool chosen, const std::vector<std::string>& paths) {
    std::shared_ptr<SyntheticFiles> self = weak.lock();
    // An answer arriving after detach, or after this object is gone, changes nothing.
    if (!self || !self->host)
      return;
    std::string title = chosen ? "files chosen: " : "files cancelled";
    for (size_t i = 0; chosen && i < paths.size(); ++i)
      title += (i ? "|" : "") + paths[i];
    self->host->titleChange(title);
  });
}

void SyntheticFiles::beginDownload(const std::string& query) {
  const std::map<std::string, std::string> params = queryParams(query);
  DownloadState state;
  state.id = nextDownloadId();
  auto name = params.find("name");
  state.suggestedName = name == params.end() ? "download.bin" : name->second;
  state.url = "https://synthetic.invalid/download/" + state.suggestedName;
  auto mime = params.find("mime");
  state.mimeType = mime == params.end() ? "application/octet-stream" : mime->second;
  // Clamped to 0 through kMaxDownload: size=-5 gives 0, and size=2000000000 gives 1073741824.
  state.totalBytes = std::max<int64_t>(0, std::min(numberOr(params, "size", 100000), kMaxDownload));
  auto download =
      std::make_shared<SyntheticDownload>(shared_from_this(), state, numberOr(params, "stall", 0));
  // Expired entries are pruned before each new download, so the list only grows with downloads
  // someone still holds.
  downloads.erase(
      std::remove_if(downloads.begin(), downloads.end(),
                     [](const std::weak_ptr<SyntheticDownload>& d) { return d.expired(); }),
      downloads.end());
  downloads.push_back(download);
  // The host receives the download as its DownloadControl; nothing is written until it calls
  // setTarget.
  host->downloadBegins(state, download);
}

}  // namespace synthetic
}  // namespace cefstandin
