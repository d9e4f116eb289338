/*
 * Handles a page's file choosers and downloads for the chromium engine. For a file chooser, the
 * input's attributes are fetched with DOM.describeNode and handed to the UI thread, where
 * askForFiles builds the host's request; the host's answer returns through DOM.setFileInputFiles.
 * For downloads, DownloadEventRoutes runs on the reader thread and sends each GUID's events to the
 * page target that began it. ChromiumPage::downloadEvent then keeps one ChromiumDownload per GUID,
 * which moves the file only once both the host's target and Chromium's completion are known. Each
 * asynchronous callback captures the page's generation and is dropped if that generation changed,
 * or if the page closed or is gone.
 */
#include "chromium/PageFiles.h"
#include "LogText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "chromium/Targets.h"
#include "engine/DownloadFiles.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// DevTools sends byte counts as JSON numbers; they are rounded to the nearest integer, for example
// 1023.6 becomes 1024, and a missing or non-numeric field gives 0.
int64_t bytesField(const json& params, const char* key) {
  auto it = params.find(key);
  return it != params.end() && it->is_number()
             ? static_cast<int64_t>(std::llround(it->get<double>()))
             : 0;
}

}  // namespace

std::string enableDownloads(DevToolsConnection& connection, const std::string& profileDir) {
  const std::string dir = profileDir + "/downloads";
  // An empty return leaves the context's downloadDir empty, which makes downloadEvent cancel every
  // download.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    LOG(WARNING) << "chromium engine: downloads are refused: cannot create " << dir;
    return std::string();
  }
  try {
    // Any exception from the call, including one raised when the 30-second wait ends, refuses
    // downloads the same way.
    connection.call("Browser.setDownloadBehavior",
                    {{"behavior", "allowAndName"}, {"downloadPath", dir}, {"eventsEnabled", true}},
                    "", std::chrono::seconds(30));
  } catch (const std::exception& e) {
    LOG(WARNING) << "chromium engine: downloads are refused: " << e.what();
    return std::string();
  }
  return dir;
}

// The GUID is joined to the download directory as a file name, so only 1 to 64 hex digits or
// dashes pass; "../x" fails on its dots and slash.
bool isDownloadGuid(const std::string& guid) {
  if (guid.empty() || guid.size() > 64)
    return false;
  for (char c : guid) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-')
      return false;
  }
  return true;
}

void DownloadEventRoutes::route(DevToolsConnection& connection,
                                TargetInfoRoutes& routes,
                                const std::string& method,
                                const json& params) {
  const std::string guid = stringField(params, "guid");
  if (method == "Browser.downloadWillBegin") {
    const std::string frame = stringField(params, "frameId");
    // A page target's main frame carries the target's id.
    if (routes.dispatchTo(frame, method, params)) {
      targets[guid] = frame;
      return;
    }
    LOG(WARNING) << "chromium engine: download of " << logText(stringField(params, "url"))
                 << " cancelled: it was not begun by a page's main frame";
    connection.send("Browser.cancelDownload", {{"guid", guid}});
  } else if (method == "Browser.downloadProgress") {
    auto it = targets.find(guid);
    if (it == targets.end())
      return;
    // The target is copied before the erase below, which invalidates the iterator.
    const std::string target = it->second;
    // Any state other than inProgress is final, so the route is forgotten but the last event is
    // still delivered.
    if (stringField(params, "state") != "inProgress")
      targets.erase(it);
    routes.dispatchTo(target, method, params);
  }
}

void ChromiumDownload::setTarget(const std::string& path) {
  // Only the first target chosen while the download is in progress counts; later calls do nothing.
  if (!state.inProgress || !state.fullPath.empty())
    return;
  state.fullPath = path;
  // setTarget and the completed event can arrive in either order, and whichever comes second calls
  // finish.
  if (completedByChromium)
    finish();
  else
    report();
}

void ChromiumDownload::cancel() {
  if (!state.inProgress)
    return;
  connection->send("Browser.cancelDownload", {{"guid", guid}});
  ::unlink(file.c_str());
  // This reports the download as canceled, not interrupted.
  end(true, false);
}

void ChromiumDownload::abandon() {
  if (!state.inProgress)
    return;
  // Unlike cancel, no report is made, so a page that is going away hears nothing.
  state.inProgress = false;
  connection->send("Browser.cancelDownload", {{"guid", guid}});
  ::unlink(file.c_str());
}

void ChromiumDownload::progress(const json& params) {
  if (!state.inProgress)
    return;
  const std::string status = stringField(params, "state");
  state.receivedBytes = bytesField(params, "receivedBytes");
  state.totalBytes = bytesField(params, "totalBytes");
  if (status == "completed") {
    // Chromium's total is what it was told; the file holds what arrived.
    state.totalBytes = state.receivedBytes;
    completedByChromium = true;
    // Without a target the file waits in the download directory until setTarget finishes it.
    if (!state.fullPath.empty())
      finish();
    return;
  }
  if (status == "canceled") {
    // Failed or cancelled inside Chromium: whatever it kept goes.
    ::unlink(file.c_str());
    end(false, true);
    return;
  }
  // Progress is reported only after the host has chosen a target.
  if (!state.fullPath.empty())
    report();
}

void ChromiumDownload::finish() {
  // moveIntoPlace returns an error text, which is empty on success.
  const std::string error = moveIntoPlace(file, state.fullPath);
  if (!error.empty()) {
    LOG(WARNING) << "chromium engine: download " << state.id << " failed: " << error;
    end(false, true);
    return;
  }
  state.inProgress = false;
  state.complete = true;
  report();
}

void ChromiumDownload::end(bool canceled, bool interrupted) {
  state.inProgress = false;
  state.canceled = canceled;
  state.interrupted = interrupted;
  report();
}

void ChromiumDownload::report() {
  if (std::shared_ptr<ChromiumPage> owner = page.lock())
    owner->downloadUpdated(state);
}

// ---- The page's side ----

void ChromiumPage::fileChooserOpened(const json& params) {
  // A result of 0 means the event named no input.
  const int node = intField(params, "backendNodeId", 0);
  if (node == 0) {
    LOG(WARNING) << "chromium engine: a file chooser without its input was ignored";
    return;
  }
  const bool multiple = stringField(params, "mode") == "selectMultiple";
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  // The input's own attributes say what it accepts and whether it takes a folder.
  sendOnSession("DOM.describeNode", {{"backendNodeId", node}},
                [weak, current, node, multiple](const json& result, const std::string&) {
                  // DOM.describeNode gives the attributes as a flat array of names and values, for
                  // example ["accept", ".pdf", "multiple", ""].
                  json attributes = json::array();
                  if (result.contains("node") && result["node"].contains("attributes"))
                    attributes = result["node"]["attributes"];
                  // The host is asked only on the UI thread, and only if the page survived with
                  // the same generation.
                  postUiTask([weak, current, node, multiple, attributes] {
                    auto page = weak.lock();
                    if (page && page->generation == current)
                      page->askForFiles(node, multiple, attributes);
                  });
                });
}

void ChromiumPage::askForFiles(int node, bool multiple, const json& attributes) {
  if (closed)
    return;
  FileChooserRequest request;
  request.mode = multiple ? FILE_DIALOG_OPEN_MULTIPLE : FILE_DIALOG_OPEN;
  // The array is read in name and value pairs, and a trailing name without a value is skipped.
  for (size_t i = 0; attributes.is_array() && i + 1 < attributes.size(); i += 2) {
    if (!attributes[i].is_string() || !attributes[i + 1].is_string())
      continue;
    const std::string name = attributes[i].get<std::string>();
    const std::string value = attributes[i + 1].get<std::string>();
    // webkitdirectory makes the request a folder choice whatever its place among the attributes
    // and whether multiple was set.
    if (name == "webkitdirectory") {
      request.mode = FILE_DIALOG_OPEN_FOLDER;
    } else if (name == "accept") {
      size_t start = 0;
      while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos)
          end = value.size();
        std::string filter = value.substr(start, end - start);
        filter.erase(0, filter.find_first_not_of(" \t"));
        // For a piece made only of blanks, npos + 1 wraps to 0 and the piece becomes empty, so it
        // is dropped.
        filter.erase(filter.find_last_not_of(" \t") + 1);
        if (!filter.empty())
          request.acceptFilters.push_back(filter);
        start = end + 1;
      }
    }
  }
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  host->fileChooser(
      request, [weak, current, node](bool chosen, const std::vector<std::string>& paths) {
        auto page = weak.lock();
        // A stale generation, a closed page or a cancel by the user sets nothing.
        if (!page || page->generation != current || page->closed || !chosen)
          return;  // a cancel leaves the input as it was
        page->sendOnSession("DOM.setFileInputFiles", {{"files", paths}, {"backendNodeId", node}},
                            [](const json&, const std::string& error) {
                              if (!error.empty())
                                LOG(WARNING) << "chromium engine: chosen files not set: " << error;
                            });
      });
}

void ChromiumPage::downloadEvent(const std::string& method, const json& params) {
  const std::string guid = stringField(params, "guid");
  if (method == "Browser.downloadWillBegin") {
    // The GUID names the file on disk, so an unfit GUID or disabled downloads cancel the download
    // at once.
    if (!isDownloadGuid(guid) || context->downloadDir.empty()) {
      context->connection->send("Browser.cancelDownload", {{"guid", guid}});
      return;
    }
    DownloadState state;
    state.id = nextDownloadId();
    state.url = stringField(params, "url");
    state.suggestedName = stringField(params, "suggestedFilename");
    auto download = std::make_shared<ChromiumDownload>(
        shared_from_this(), context->connection, guid, context->downloadDir + "/" + guid, state);
    downloads[guid] = download;
    // The host receives the download itself as its control and calls setTarget or cancel on it
    // later.
    host->downloadBegins(state, download);
    return;
  }
  auto it = downloads.find(guid);
  if (it == downloads.end())
    return;
  std::shared_ptr<ChromiumDownload> download = it->second;
  download->progress(params);
  // The local shared pointer keeps the download alive after its entry is erased.
  if (download->ended())
    downloads.erase(guid);
}

void ChromiumPage::downloadUpdated(const DownloadState& state) {
  if (closed)
    return;
  // This sweep removes every ended download, including the one now reporting, which its caller
  // still holds.
  for (auto it = downloads.begin(); it != downloads.end();) {
    if (it->second->ended())
      it = downloads.erase(it);
    else
      ++it;
  }
  host->downloadUpdated(state);
}

void ChromiumPage::abandonDownloads() {
  // The map is emptied first so the page holds no download afterwards; the entries in gone keep
  // each download alive through its abandon.
  std::map<std::string, std::shared_ptr<ChromiumDownload>> gone;
  gone.swap(downloads);
  for (auto& entry : gone)
    entry.second->abandon();
}

}  // namespace cefstandin
