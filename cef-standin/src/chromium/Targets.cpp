/*
 * Creates, attaches to and closes DevTools page targets, and sorts the browser target's own
 * events. openPageTarget creates a target and then attaches the same way attachPageTarget does.
 * attach asks for a flat session, puts the router's handler on both the connection and
 * TargetInfoRoutes, and posts `attached` to the UI thread. If `attached` refuses the page,
 * closePageTarget undoes both routes and closes the target. TargetInfoRoutes is a mutex-guarded
 * map from target id to handler, read by the browser-target handler that watchBrowserTarget
 * installs.
 */
#include "chromium/Targets.h"

#include "Runtime.h"
#include "chromium/JsonFields.h"
#include "chromium/PageFiles.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

void attach(const std::shared_ptr<DevToolsConnection>& connection,
            const std::shared_ptr<TargetInfoRoutes>& routes,
            const std::string& targetId,
            SessionRouter router,
            TargetAttached attached) {
  connection->send(
      "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
      [connection, routes, targetId, router, attached](const json& result,
                                                       const std::string& error) {
        std::string sessionId = stringField(result, "sessionId");
        // A reply without a session id means the attach failed, so the target is closed instead of
        // running unattended.
        if (sessionId.empty()) {
          LOG(ERROR) << "chromium engine: cannot attach to page " << targetId << ": " << error;
          connection->send("Target.closeTarget", {{"targetId", targetId}});
          return;
        }
        // Routed before the UI thread learns of the session, so no event is missed.
        // Routed before the UI thread learns of the session, so no event is missed.
        DevToolsConnection::EventHandler handler = router(sessionId);
        connection->setEventHandler(sessionId, handler);
        routes->set(targetId, handler);
        // The task keeps the session id so that, on a refusal, the session handler and the route
        // are dropped along with the target.
        bool posted = postUiTask([connection, routes, targetId, sessionId, attached] {
          if (!attached(targetId, sessionId))
            closePageTarget(*connection, *routes, targetId, sessionId);
        });
        // If no UI task can be posted, both routes are removed again, so neither the connection
        // nor the routes keep the handler `router` made.
        if (!posted) {
          connection->setEventHandler(sessionId, nullptr);
          routes->remove(targetId);
        }
      });
}

}  // namespace

void TargetInfoRoutes::set(const std::string& targetId, DevToolsConnection::EventHandler handler) {
  std::lock_guard<std::mutex> guard(lock);
  routes[targetId] = std::move(handler);
}

void TargetInfoRoutes::remove(const std::string& targetId) {
  std::lock_guard<std::mutex> guard(lock);
  routes.erase(targetId);
}

void TargetInfoRoutes::dispatch(const std::string& method, const json& params) {
  const std::string targetId = stringField(params.value("targetInfo", json::object()), "targetId");
  DevToolsConnection::EventHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = routes.find(targetId);
    if (it == routes.end())
      return;
    // The handler is copied out under the lock and called after the lock is released. It can
    // therefore call set or remove without deadlocking, and a concurrent remove cannot destroy it
    // mid-call.
    handler = it->second;
  }
  handler(method, params);
}

bool TargetInfoRoutes::dispatchTo(const std::string& targetId, const std::string& method,
                                  const json& params) {
  DevToolsConnection::EventHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = routes.find(targetId);
    if (it == routes.end())
      return false;
    handler = it->second;
  }
  handler(method, params);
  // True means a route existed and received the event; watchBrowserTarget uses false to close a
  // popup whose opener has no route.
  return true;
}

void attachPageTarget(const std::shared_ptr<DevToolsConnection>& connection,
                      const std::shared_ptr<TargetInfoRoutes>& routes,
                      const std::string& targetId,
                      SessionRouter router,
                      TargetAttached attached) {
  attach(connection, routes, targetId, std::move(router), std::move(attached));
}

void watchBrowserTarget(DevToolsConnection& connection, std::shared_ptr<TargetInfoRoutes> routes) {
  // One download router per watched connection, shared into the handler so it lives as long as the
  // handler.
  auto downloads = std::make_shared<DownloadEventRoutes>();
  // The handler belongs to the connection and runs on its reader thread, so the reference cannot
  // outlive what it points to.
  DevToolsConnection* self = &connection;
  connection.setEventHandler("", [self, routes, downloads](const std::string& method,
                                                           const json& params) {
    if (method == "Target.targetInfoChanged") {
      routes->dispatch(method, params);
    } else if (startsWith(method, "Browser.download")) {
      downloads->route(*self, *routes, method, params);
    } else if (method == "Target.targetCrashed") {
      LOG(ERROR) << "chromium engine: page " << stringField(params, "targetId") << " crashed";
    } else if (method == "Target.targetCreated") {
      // A page opened by one of ours (window.open, target=_blank): its opener's browser asks its
      // client whether a browser takes it. One whose opener is gone is closed at once instead
      // of running unseen.
      const json info = params.value("targetInfo", json::object());
      const std::string opener = stringField(info, "openerId");
      // Only page targets with a non-empty opener are handled here; any other new target is left
      // alone.
      if (stringField(info, "type") == "page" && !opener.empty() &&
          !routes->dispatchTo(opener, method, params)) {
        LOG(WARNING) << "chromium engine: closing popup page " << stringField(info, "targetId")
                     << " opened by page " << opener << " (no browser shows its opener)";
        self->send("Target.closeTarget", {{"targetId", stringField(info, "targetId")}});
      }
    } else if (method == "Target.targetDestroyed") {
      // A page closed by its own window.close() (our own closes stop routing first).
      routes->dispatchTo(stringField(params, "targetId"), method, params);
    }
  });
}

void closeInitialPages(DevToolsConnection& connection, std::chrono::milliseconds timeout) {
  // Blocks for up to `timeout`. A reply without a targetInfos array closes nothing, and the closes
  // are sent without waiting for their answers.
  json targets = connection.call("Target.getTargets", json::object(), "", timeout);
  if (!targets.contains("targetInfos") || !targets["targetInfos"].is_array())
    return;
  for (const json& info : targets["targetInfos"]) {
    if (stringField(info, "type") == "page")
      connection.send("Target.closeTarget", {{"targetId", stringField(info, "targetId")}});
  }
}

void openPageTarget(const std::shared_ptr<DevToolsConnection>& connection,
                    const std::shared_ptr<TargetInfoRoutes>& routes,
                    int width,
                    int height,
                    bool beginFrameControl,
                    SessionRouter router,
                    TargetAttached attached) {
  json params = {{"url", "about:blank"}, {"width", width}, {"height", height}};
  if (beginFrameControl)
    params["enableBeginFrameControl"] = true;
  connection->send("Target.createTarget", params, "",
                   [connection, routes, router, attached](const json& result,
                                                          const std::string& error) {
                     // A reply without a target id leaves nothing to clean up, and `attached`
                     // never runs for it.
                     std::string targetId = stringField(result, "targetId");
                     if (targetId.empty()) {
                       LOG(ERROR) << "chromium engine: cannot create a page: " << error;
                       return;
                     }
                     attach(connection, routes, targetId, router, attached);
                   });
}

void closePageTarget(DevToolsConnection& connection,
                     TargetInfoRoutes& routes,
                     const std::string& targetId,
                     const std::string& sessionId) {
  // The order is session handler, then route, then close, so the Target.targetDestroyed caused by
  // this close finds no route.
  if (!sessionId.empty())
    connection.setEventHandler(sessionId, nullptr);
  if (!targetId.empty())
    routes.remove(targetId);
  if (!targetId.empty())
    connection.send("Target.closeTarget", {{"targetId", targetId}});
}

}  // namespace cefstandin
