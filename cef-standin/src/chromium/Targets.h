// DevTools target bookkeeping: the browser target's own events, and the page targets the engine
// creates, attaches to (flat sessions) and closes.
#ifndef TAVREL_STANDIN_CHROMIUM_TARGETS_H_
#define TAVREL_STANDIN_CHROMIUM_TARGETS_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "chromium/DevToolsConnection.h"

namespace cefstandin {

// Routes the browser target's events of `connection`: pages opened by a page (popups) are closed
// at once, crashes are logged. The route lives as long as the connection.
void watchBrowserTarget(DevToolsConnection& connection);

// Chromium may open a blank page of its own at start; browsers create their own targets. Waits
// (bounded by `timeout`) for the list of targets; throws std::runtime_error as call() does.
void closeInitialPages(DevToolsConnection& connection, std::chrono::milliseconds timeout);

// Makes the event route of a new session (reader thread).
using SessionRouter = std::function<DevToolsConnection::EventHandler(const std::string& sessionId)>;
// Runs on the UI thread once a page target is attached; false when nobody wants it any more.
using TargetAttached =
    std::function<bool(const std::string& targetId, const std::string& sessionId)>;

// Creates a page target of width x height showing about:blank (rendering only when asked, with
// `beginFrameControl`) and attaches to it. The session's
// events go to the route `router` makes (on the reader thread) from the moment it exists, so none
// is missed; then
// `attached` runs on the UI thread. A target that `attached` refuses is closed again; failures are
// logged (ERROR) and leave no target behind.
void openPageTarget(const std::shared_ptr<DevToolsConnection>& connection,
                    int width,
                    int height,
                    bool beginFrameControl,
                    SessionRouter router,
                    TargetAttached attached);

// Stops routing the session's events and closes the target; empty ids are skipped.
void closePageTarget(DevToolsConnection& connection,
                     const std::string& targetId,
                     const std::string& sessionId);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_TARGETS_H_
