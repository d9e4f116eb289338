// A page's DevTools events: how its loads start, end and fail, what its main frame shows, and the
// dialogs and crashes nobody else handles. Every handler runs on the UI thread, in event order.
#include "LogText.h"
#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/ClipboardReporter.h"
#include "chromium/DragMapping.h"
#include "chromium/PageQueries.h"
#include "chromium/PageReporter.h"
#include "chromium/PageMouseReporter.h"
#include "chromium/SelectReporter.h"
#include "chromium/JsonFields.h"
#include "chromium/NetErrors.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

// Bookkeeping of main-frame document requests is trimmed beyond this many entries.
constexpr size_t kMaxTracked = 64;

// How often the history is asked again when Chromium cannot answer yet.
constexpr int kHistoryRetries = 20;

}  // namespace

using nlohmann::json;

DevToolsConnection::EventHandler ChromiumPage::eventRouter(
    std::weak_ptr<ChromiumPage> weak,
    std::shared_ptr<DevToolsConnection> connection,
    std::shared_ptr<FrameStream> frames,
    const std::string& sessionId,
    uint64_t generation) {
  return [weak, connection, frames, sessionId, generation](const std::string& method,
                                                           const json& params) {
    if (method == "Page.screencastFrame") {
      // Acknowledged on arrival: Chromium renders the next frame while this one is decoded.
      connection->send("Page.screencastFrameAck", {{"sessionId", intField(params, "sessionId", 0)}},
                       sessionId);
      auto data = params.find("data");
      frames->arrived(data != params.end() && data->is_string() ? data->get<std::string>() : "",
                      params.value("metadata", json::object()));
      return;
    }
    postUiTask([weak, generation, method, params] {
      auto page = weak.lock();
      if (page && page->generation == generation)
        page->handleEvent(method, params);
    });
  };
}

void ChromiumPage::setLoading(bool value) {
  if (loading == value)
    return;
  loading = value;
  host->loadingStateChange(value);
}

bool ChromiumPage::isMainFrame(const json& params) const {
  return stringField(params, "frameId") == mainFrameId;
}

void ChromiumPage::handleEvent(const std::string& method, const json& params) {
  if (closed)
    return;
  if (startsWith(method, "Page.") && method != "Page.lifecycleEvent") {
    // The page's own events tell what happened to a load; Network events are too many to log.
    VLOG(1) << "chromium engine: " << method << " "
            << logText(params.dump(-1, ' ', false, json::error_handler_t::replace), 200);
  }
  if (method == "Page.frameStartedLoading") {
    if (isMainFrame(params)) {
      stopAfterHistory = false;  // a stop still waiting for the history is overtaken
      setLoading(true);
    }
  } else if (method == "Page.frameStoppedLoading") {
    if (isMainFrame(params))
      stoppedLoading();
  } else if (method == "Page.frameNavigated") {
    committed(params.contains("frame") ? params["frame"] : json::object());
  } else if (method == "Page.navigatedWithinDocument") {
    if (isMainFrame(params)) {
      url = stringField(params, "url");
      reportAddress(url);
      refreshHistory(0);
    }
  } else if (method == "Target.targetInfoChanged") {
    targetInfoChanged(params);
  } else if (method == "Runtime.bindingCalled") {
    const std::string name = stringField(params, "name");
    if (name == kCursorBinding)
      cursorReported(stringField(params, "payload"));
    else if (name == kTitleBinding)
      reportTitle(stringField(params, "payload"));
    else if (name == kMouseReportBinding)
      mouseReported(stringField(params, "payload"));
    else if (name == kQueryBinding)
      queryBindingCalled(params);
    else if (name == kPermissionBinding)
      permissionBindingCalled(params);
    else if (name == kSelectBinding)
      selectReported(stringField(params, "payload"), intField(params, "executionContextId", 0));
    else if (name == kClipboardBinding)
      clipboardReported(stringField(params, "payload"),
                        intField(params, "executionContextId", 0));
    else if (name == kDragReportBinding)
      dragReported(stringField(params, "payload"));
  } else if (method == "Input.dragIntercepted") {
    dragIntercepted(params);
  } else if (method == "Page.lifecycleEvent") {
    if (stringField(params, "name") == "load" && isMainFrame(params))
      loaded(stringField(params, "loaderId"));
  } else if (method == "Network.requestWillBeSent") {
    if (stringField(params, "type") == "Document" && isMainFrame(params)) {
      if (documentRequests.size() >= kMaxTracked)
        documentRequests.clear();
      documentRequests[stringField(params, "requestId")] =
          params.contains("request") ? stringField(params["request"], "url") : std::string();
    }
  } else if (method == "Network.responseReceived") {
    if (stringField(params, "type") == "Document" && isMainFrame(params) &&
        params.contains("response")) {
      if (documentStatus.size() >= kMaxTracked)
        documentStatus.clear();
      documentStatus[stringField(params, "loaderId")] = intField(params["response"], "status", 0);
    }
  } else if (method == "Network.loadingFinished") {
    documentRequests.erase(stringField(params, "requestId"));
  } else if (method == "Network.loadingFailed") {
    auto request = documentRequests.find(stringField(params, "requestId"));
    if (request != documentRequests.end()) {
      std::string failedUrl = request->second;
      std::string errorText = stringField(params, "errorText");
      bool canceled = params.value("canceled", false);
      documentRequests.erase(request);
      if (errorText.empty())
        errorText = canceled ? "net::ERR_ABORTED" : "net::ERR_FAILED";
      failed(stringField(params, "requestId"), errorText, failedUrl);
    }
  } else if (method == "Page.javascriptDialogOpening") {
    dialogOpening(params);
  } else if (method == "Page.javascriptDialogClosed") {
    dialogClosed();
  } else if (method == "Page.windowOpen") {
    windowOpening(params);
  } else if (method == "Target.targetCreated") {
    popupCreated(params.value("targetInfo", json::object()));
  } else if (method == "Target.targetDestroyed") {
    // The page closed its own window; the browser asks its client and closes.
    if (host)
      host->closeRequested();
    // Nothing here can show a dialog, and an open one would stall the page: alerts, confirms and
    // prompts are dismissed, a leave-page question lets the navigation go on.
    bool leaving = stringField(params, "type") == "beforeunload";
    VLOG(1) << "chromium engine: JavaScript dialog dismissed: " << stringField(params, "message");
    sendOnSession("Page.handleJavaScriptDialog", {{"accept", leaving}});
  } else if (method == "Fetch.requestPaused") {
    requestPaused(params);
  } else if (method == "Fetch.authRequired") {
    authRequired(params);
  } else if (method == "Security.certificateError") {
    certificateError(params);
  } else if (method == "Inspector.targetCrashed") {
    crashed();
  } else if (method == "Page.fileChooserOpened") {
    fileChooserOpened(params);
  } else if (startsWith(method, "Browser.download")) {
    downloadEvent(method, params);
  }
}

// The page's renderer is gone; Chromium gives the page a new one on its next navigation, which
// commits as usual and starts the screencast again.
void ChromiumPage::crashed() {
  LOG(ERROR) << "chromium engine: the page of " << logText(url) << " crashed";
  screencastOn = false;
  screencastStarting = false;
  setLoading(false);
  if (closed)
    return;
  host->loadError(ERR_FAILED, kPageCrashedText, url);
  if (!closed)
    host->renderProcessTerminated();
}

void ChromiumPage::committed(const json& frame) {
  if (frame.contains("parentId") || !frame.contains("id"))
    return;  // a subframe
  closeSelectPopup(false);
  // A new document: what the old one asked (its menus, its file choosers) goes with it.
  host->resetDialogState();
  if (closed)
    return;
  mainFrameId = stringField(frame, "id");
  committedLoader = stringField(frame, "loaderId");
  std::string frameUrl = stringField(frame, "url");
  // Chromium's own error page commits after a failed navigation; the failure was reported.
  committedErrorPage = startsWith(frameUrl, "chrome-error:");
  loadEndSent = false;
  if (!committedErrorPage) {
    url = frameUrl + stringField(frame, "urlFragment");
    reportAddress(url);
    if (closed)
      return;
    host->loadStart(transition);
    if (closed)
      return;
    transition = TT_LINK;  // until the host asks for the next one
  }
  refreshHistory(0);
  ensureScreencast();
}

void ChromiumPage::stoppedLoading() {
  if (!loading)
    return;
  stopAfterHistory = true;
  refreshHistory(kHistoryRetries);
}

void ChromiumPage::loaded(const std::string& loaderId) {
  if (loaderId != committedLoader || committedErrorPage || loadEndSent)
    return;
  loadEndSent = true;
  int status = 0;
  auto known = documentStatus.find(loaderId);
  if (known != documentStatus.end())
    status = known->second;
  else if (startsWith(url, "file:") || startsWith(url, "data:"))
    status = 200;
  host->loadEnd(status);
  ensureScreencast();
}

void ChromiumPage::failed(const std::string& loaderId,
                          const std::string& errorText,
                          const std::string& failedUrl) {
  std::string key = loaderId.empty() ? failedUrl : loaderId;
  if (!reportedFailures.insert(key).second)
    return;
  if (reportedFailures.size() > kMaxTracked)
    reportedFailures = {key};
  const std::string where = failedUrl.empty() ? url : failedUrl;
  // A certificate the client refused aborts the request; the load fails with the certificate's
  // error, as in CEF.
  std::string reported = errorText;
  auto refused = refusedCertificates.find(where);
  if (refused != refusedCertificates.end()) {
    if (errorText == "net::ERR_ABORTED")
      reported = refused->second;
    refusedCertificates.erase(refused);
  }
  host->loadError(netErrorCode(reported), reported, where);
}

void ChromiumPage::navigationFailed(const std::string& loaderId,
                                    const std::string& failedUrl,
                                    const std::string& protocolError,
                                    const std::string& errorText) {
  if (closed || protocolError == "disconnected")
    return;  // Chromium has gone: the engine restarts it and navigates again, or reports failure
  if (!errorText.empty()) {
    failed(loaderId, errorText, failedUrl);
    return;
  }
  // The command itself was refused (a URL Chromium cannot parse); nothing started loading.
  bool invalid = protocolError.find("invalid URL") != std::string::npos ||
                 protocolError.find("Invalid") != std::string::npos;
  failed(std::string(), invalid ? "net::ERR_INVALID_URL" : "net::ERR_FAILED", failedUrl);
}

}  // namespace cefstandin
