#include "chromium/Targets.h"

#include "Runtime.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

void attach(const std::shared_ptr<DevToolsConnection>& connection,
            const std::string& targetId,
            SessionRouter router,
            TargetAttached attached) {
  connection->send(
      "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
      [connection, targetId, router, attached](const json& result, const std::string& error) {
        std::string sessionId = stringField(result, "sessionId");
        if (sessionId.empty()) {
          LOG(ERROR) << "chromium engine: cannot attach to page " << targetId << ": " << error;
          connection->send("Target.closeTarget", {{"targetId", targetId}});
          return;
        }
        // Routed before the UI thread learns of the session, so no event is missed.
        connection->setEventHandler(sessionId, router(sessionId));
        bool posted = postUiTask([connection, targetId, sessionId, attached] {
          if (!attached(targetId, sessionId))
            closePageTarget(*connection, targetId, sessionId);
        });
        if (!posted)
          connection->setEventHandler(sessionId, nullptr);
      });
}

}  // namespace

void watchBrowserTarget(DevToolsConnection& connection) {
  // The handler belongs to the connection and runs on its reader thread, so the reference cannot
  // outlive what it points to.
  DevToolsConnection* self = &connection;
  connection.setEventHandler("", [self](const std::string& method, const json& params) {
    if (method == "Target.targetCrashed") {
      LOG(ERROR) << "chromium engine: page " << stringField(params, "targetId") << " crashed";
    } else if (method == "Target.targetCreated") {
      // A page opened by one of ours (window.open, target=_blank) has no browser to show it and
      // nobody who could close it; close it at once instead of letting it run unseen.
      const json info = params.value("targetInfo", json::object());
      if (stringField(info, "type") == "page" && !stringField(info, "openerId").empty()) {
        LOG(WARNING) << "chromium engine: closing popup page " << stringField(info, "targetId")
                     << " opened by page " << stringField(info, "openerId")
                     << " (windowless browsers show no popups)";
        self->send("Target.closeTarget", {{"targetId", stringField(info, "targetId")}});
      }
    }
  });
}

void closeInitialPages(DevToolsConnection& connection, std::chrono::milliseconds timeout) {
  json targets = connection.call("Target.getTargets", json::object(), "", timeout);
  if (!targets.contains("targetInfos") || !targets["targetInfos"].is_array())
    return;
  for (const json& info : targets["targetInfos"]) {
    if (stringField(info, "type") == "page")
      connection.send("Target.closeTarget", {{"targetId", stringField(info, "targetId")}});
  }
}

void openPageTarget(const std::shared_ptr<DevToolsConnection>& connection,
                    int width,
                    int height,
                    bool beginFrameControl,
                    SessionRouter router,
                    TargetAttached attached) {
  json params = {{"url", "about:blank"}, {"width", width}, {"height", height}};
  if (beginFrameControl)
    params["enableBeginFrameControl"] = true;
  connection->send("Target.createTarget", params, "",
                   [connection, router, attached](const json& result, const std::string& error) {
                     std::string targetId = stringField(result, "targetId");
                     if (targetId.empty()) {
                       LOG(ERROR) << "chromium engine: cannot create a page: " << error;
                       return;
                     }
                     attach(connection, targetId, router, attached);
                   });
}

void closePageTarget(DevToolsConnection& connection,
                     const std::string& targetId,
                     const std::string& sessionId) {
  if (!sessionId.empty())
    connection.setEventHandler(sessionId, nullptr);
  if (!targetId.empty())
    connection.send("Target.closeTarget", {{"targetId", targetId}});
}

}  // namespace cefstandin
