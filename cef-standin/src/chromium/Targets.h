// DevTools target bookkeeping: the browser target's own events, and the page targets the engine
// creates, attaches to (flat sessions) and closes.
#ifndef TAVREL_STANDIN_CHROMIUM_TARGETS_H_
#define TAVREL_STANDIN_CHROMIUM_TARGETS_H_

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "chromium/DevToolsConnection.h"

namespace cefstandin {

// The browser target's Target.targetInfoChanged events (title and URL of a target), routed to the
// page of the target they describe. Thread safety: safe, all under `lock`; a handler is called
// without the lock, on the reader thread.
class TargetInfoRoutes {
 public:
  void set(const std::string& targetId, DevToolsConnection::EventHandler handler);
  void remove(const std::string& targetId);
  // Hands the event to the route of its targetInfo.targetId, if there is one.
  void dispatch(const std::string& method, const nlohmann::json& params);
  // Hands the event to the route of `targetId`; false when there is none.
  bool dispatchTo(const std::string& targetId, const std::string& method,
                  const nlohmann::json& params);

 private:
  std::mutex lock;
  std::map<std::string, DevToolsConnection::EventHandler> routes;
};

// Routes the browser target's events of `connection`: a page opened by one of ours (a popup) goes
// to its opener's route as Target.targetCreated (closed at once when the opener has none), a
// target's destruction to its own route, crashes are logged, target info changes go to `routes`,
// and so do downloads (to the page whose main frame began them; see PageFiles.cpp).
// The route lives as long as the connection.
void watchBrowserTarget(DevToolsConnection& connection, std::shared_ptr<TargetInfoRoutes> routes);

// Chromium may open a blank page of its own at start; browsers create their own targets. Waits
// (bounded by `timeout`) for the list of targets; throws std::runtime_error as call() does.
void closeInitialPages(DevToolsConnection& connection, std::chrono::milliseconds timeout);

// Makes the event route of a new session (reader thread).
using SessionRouter = std::function<DevToolsConnection::EventHandler(const std::string& sessionId)>;
// Runs on the UI thread once a page target is attached; false when nobody wants it any more.
using TargetAttached =
    std::function<bool(const std::string& targetId, const std::string& sessionId)>;

// Creates a page target of width x height showing about:blank (rendering only when asked, with
// `beginFrameControl`) and attaches to it. The session's events and the target's info changes go to
// the route `router` makes (on the reader thread) from the moment it exists, so none is missed; then
// `attached` runs on the UI thread. A target that `attached` refuses is closed again; failures are
// logged (ERROR) and leave no target behind.
void openPageTarget(const std::shared_ptr<DevToolsConnection>& connection,
                    const std::shared_ptr<TargetInfoRoutes>& routes,
                    int width,
                    int height,
                    bool beginFrameControl,
                    SessionRouter router,
                    TargetAttached attached);

// Attaches to the existing page target `targetId` (a popup) as openPageTarget attaches to the one
// it creates.
void attachPageTarget(const std::shared_ptr<DevToolsConnection>& connection,
                      const std::shared_ptr<TargetInfoRoutes>& routes,
                      const std::string& targetId,
                      SessionRouter router,
                      TargetAttached attached);

// Stops routing the session's events and closes the target; empty ids are skipped.
void closePageTarget(DevToolsConnection& connection,
                     TargetInfoRoutes& routes,
                     const std::string& targetId,
                     const std::string& sessionId);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_TARGETS_H_
