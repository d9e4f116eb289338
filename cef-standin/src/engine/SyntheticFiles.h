// File choosers and downloads of the synthetic engine: deterministic triggers for the clients' and
// hosts' tests. A trigger is a script run in the page (executeJavaScript) whose code is one of:
//
//   tavrel-synthetic:file-chooser?mode=<m>&title=<t>&path=<p>&accept=<a>
//     Opens a file chooser: mode the cef_file_dialog_mode_t number (0 when absent or not 0-3),
//     title and default path as given, accept split at "," into the accept filters (none when
//     empty). Values are percent-decoded. When the client answers, the page's title changes to
//     "files chosen: " followed by the chosen paths joined by "|", or to "files cancelled".
//
//   tavrel-synthetic:download?name=<n>&size=<s>&mime=<m>&stall=<k>
//     Begins a download of `size` bytes (default 100000, at most 1 GiB) from
//     https://synthetic.invalid/download/<n>, suggested name `n` (as given, so tests can offer
//     hostile names), MIME type `mime` (default application/octet-stream), total size known.
//     Byte i of the file is downloadByte(i). Once the client chose the target, the bytes are
//     written in kDownloadChunk pieces, one UI task each, into a staging file beside the target
//     (StagingFile), with one OnDownloadUpdated per piece after the first one with 0 bytes; the
//     last update is complete (the file renamed to the target) or interrupted (nothing kept).
//     With `stall` the download stops after at least `stall` bytes and waits, in progress, until
//     it is cancelled. A cancel removes the staging file and ends with a canceled update.
//
// Other scripts are only counted, as before. A closed view cancels its downloads without updates.
#ifndef TAVREL_STANDIN_ENGINE_SYNTHETICFILES_H_
#define TAVREL_STANDIN_ENGINE_SYNTHETICFILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace cefstandin {
namespace synthetic {

constexpr size_t kDownloadChunk = 16 * 1024;

// Byte `index` of every synthetic download.
inline unsigned char downloadByte(uint64_t index) {
  return static_cast<unsigned char>((index * 7 + 3) & 0xFF);
}

class SyntheticDownload;

// The file questions of one view. UI thread only; created and detached by the view.
class SyntheticFiles : public std::enable_shared_from_this<SyntheticFiles> {
 public:
  explicit SyntheticFiles(ViewHost& host) : host(&host) {}

  // Runs `code` when it is a trigger; false for any other script.
  bool run(const std::string& code);
  // The view closes: downloads are cancelled without updates, answers come to nothing.
  void detach();
  ViewHost* viewHost() const { return host; }

 private:
  void openFileChooser(const std::string& query);
  void beginDownload(const std::string& query);

  ViewHost* host;  // null once detached
  std::vector<std::weak_ptr<SyntheticDownload>> downloads;
};

}  // namespace synthetic
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_SYNTHETICFILES_H_
