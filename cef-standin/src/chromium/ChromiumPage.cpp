#include "chromium/ChromiumPage.h"

#include <atomic>

#include "chromium/PageReporter.h"
#include "Runtime.h"
#include "chromium/InputMapping.h"
#include "chromium/JsonFields.h"
#include "chromium/Targets.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

ChromiumPage::ChromiumPage(ViewHost& host, std::shared_ptr<const EngineContext> context)
    : host(&host), context(std::move(context)) {}

void ChromiumPage::start() {
  readGeometry();
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  openPageTarget(context->connection, context->targetRoutes, viewWidth, viewHeight,
                 eventRouter(weak, context->decoder),
                 [weak](const std::string& target, const std::string& session) {
                   auto page = weak.lock();
                   if (!page || page->closed)
                     return false;
                   page->attached(target, session);
                   return true;
                 });
}

void ChromiumPage::attached(const std::string& target, const std::string& session) {
  VLOG(1) << "chromium engine: page " << target << " attached as session " << session;
  targetId = target;
  sessionId = session;
  mainFrameId = target;  // a page target's main frame carries the target's id
  // Chromium answers these only once the page's renderer has them in force; a navigation sent
  // before would commit unseen (no Page.frameNavigated). So queued commands wait for the answers.
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  auto left = std::make_shared<std::atomic<int>>(8);
  auto answered = [weak, left](const json&, const std::string& error) {
    if (!error.empty())
      LOG(WARNING) << "chromium engine: page set-up: " << error;
    if (--*left == 0) {
      postUiTask([weak] {
        if (auto page = weak.lock())
          page->ready();
      });
    }
  };
  auto send = [&](const char* method, const json& params) {
    context->connection->send(method, params, sessionId, answered);
  };
  send("Page.enable", json::object());
  send("Network.enable", json::object());
  send("Page.setLifecycleEventsEnabled", {{"enabled", true}});
  send("Emulation.setDeviceMetricsOverride", metrics());
  // The page reporter: bindings and a script in an isolated world of every new document; the
  // bindings' calls come as Runtime events.
  send("Runtime.enable", json::object());
  const std::string world = kReporterWorld;
  send("Runtime.addBinding",
       {{"name", std::string(kCursorBinding)}, {"executionContextName", world}});
  send("Runtime.addBinding",
       {{"name", std::string(kTitleBinding)}, {"executionContextName", world}});
  send("Page.addScriptToEvaluateOnNewDocument",
       {{"source", pageReporterScript()}, {"worldName", world}});
}

void ChromiumPage::ready() {
  if (closed)
    return;
  sessionReady = true;
  std::vector<std::function<void()>> queued;
  queued.swap(waiting);
  for (auto& command : queued)
    command();
}

void ChromiumPage::sendOnSession(const std::string& method,
                                 const json& params,
                                 DevToolsConnection::ResultCallback callback) {
  if (closed)
    return;
  if (!sessionReady) {
    waiting.push_back([this, method, params, callback] {
      context->connection->send(method, params, sessionId, callback);
    });
    return;
  }
  context->connection->send(method, params, sessionId, callback);
}

void ChromiumPage::navigate(const std::string& newUrl) {
  url = newUrl;
  transition = TT_EXPLICIT;
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  sendOnSession("Page.navigate", {{"url", newUrl}},
                [weak, newUrl](const json& result, const std::string& error) {
                  // Reader thread: the failure, if any, is reported in order with the events.
                  std::string errorText = stringField(result, "errorText");
                  if (error.empty() && errorText.empty())
                    return;
                  std::string loaderId = stringField(result, "loaderId");
                  postUiTask([weak, newUrl, error, errorText, loaderId] {
                    if (auto page = weak.lock())
                      page->navigationFailed(loaderId, newUrl, error, errorText);
                  });
                });
}

void ChromiumPage::reload(bool ignoreCache) {
  transition = TT_RELOAD;
  sendOnSession("Page.reload", {{"ignoreCache", ignoreCache}});
}

void ChromiumPage::mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) {
  sendOnSession("Input.dispatchMouseEvent", mouseMoveParams(x, y, modifiers, mouseLeave));
}

void ChromiumPage::mouseClick(int x,
                              int y,
                              uint32_t modifiers,
                              cef_mouse_button_type_t button,
                              bool mouseUp,
                              int clickCount) {
  sendOnSession("Input.dispatchMouseEvent",
                mouseClickParams(x, y, modifiers, button, mouseUp, clickCount));
}

void ChromiumPage::mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
  sendOnSession("Input.dispatchMouseEvent", mouseWheelParams(x, y, modifiers, deltaX, deltaY));
}

void ChromiumPage::close() {
  if (closed)
    return;
  closed = true;
  host = nullptr;
  waiting.clear();
  lastFrame = BgraImage();
  closePageTarget(*context->connection, *context->targetRoutes, targetId, sessionId);
}

}  // namespace cefstandin
