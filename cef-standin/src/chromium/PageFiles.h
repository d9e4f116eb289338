// File choosers and downloads of the chromium engine.
//
// File choosers: every page intercepts them (Page.setInterceptFileChooserDialog), so Chromium shows
// none and reports Page.fileChooserOpened; the input's attributes (DOM.describeNode) give the mode
// and accept filters, the host's answer goes back with DOM.setFileInputFiles, which sets the
// input's files exactly as chosen and fires its input and change events. A cancel sets nothing.
//
// Downloads: Chromium saves every download under its GUID in the engine's private download
// directory inside the private profile (Browser.setDownloadBehavior "allowAndName", events on),
// so a name the page or server suggests never names a file. The browser target's
// Browser.downloadWillBegin goes to the page whose main frame began it (DownloadEventRoutes; other
// frames' downloads are cancelled), Browser.downloadProgress after it. The page asks its host for
// the target, reports progress once the target is chosen, and moves the finished file there
// (moveIntoPlace) when both the target is chosen and Chromium has completed it. A cancel
// (Browser.cancelDownload), a failure, a closed page or a restarted Chromium removes the file.
#ifndef TAVREL_STANDIN_CHROMIUM_PAGEFILES_H_
#define TAVREL_STANDIN_CHROMIUM_PAGEFILES_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "chromium/DevToolsConnection.h"
#include "engine/Engine.h"

namespace cefstandin {

class TargetInfoRoutes;

// Which page each download belongs to, by GUID. Reader thread only (the browser target's handler).
class DownloadEventRoutes {
 public:
  void route(DevToolsConnection& connection,
             TargetInfoRoutes& routes,
             const std::string& method,
             const nlohmann::json& params);

 private:
  std::map<std::string, std::string> targets;  // GUID -> page target id
};

// Makes the download directory inside `profileDir` (owner only) and has Chromium save every
// download there under its GUID, with events (UI thread, while the engine starts). Returns the
// directory, or "" when downloads cannot be had (logged; every download is then refused).
std::string enableDownloads(DevToolsConnection& connection, const std::string& profileDir);

// Whether `guid` is fit to be a file name in the download directory (hex digits and dashes).
bool isDownloadGuid(const std::string& guid);

class ChromiumPage;

// One download of a page; UI thread only. The page and the host's callbacks hold it; after it
// ended (or was abandoned) every call does nothing.
class ChromiumDownload : public DownloadControl {
 public:
  ChromiumDownload(std::weak_ptr<ChromiumPage> page,
                   std::shared_ptr<DevToolsConnection> connection,
                   std::string guid,
                   std::string file,
                   DownloadState state)
      : page(std::move(page)),
        connection(std::move(connection)),
        guid(std::move(guid)),
        file(std::move(file)),
        state(std::move(state)) {}

  void setTarget(const std::string& path) override;
  void cancel() override;
  // Browser.downloadProgress.
  void progress(const nlohmann::json& params);
  // The page or its Chromium went away: cancelled without a report.
  void abandon();
  bool ended() const { return !state.inProgress; }

 private:
  void finish();
  void end(bool canceled, bool interrupted);
  void report();

  const std::weak_ptr<ChromiumPage> page;
  const std::shared_ptr<DevToolsConnection> connection;
  const std::string guid;
  const std::string file;  // the download directory's file named by the GUID
  DownloadState state;
  bool completedByChromium = false;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_PAGEFILES_H_
