// The page's DevTools agent for the browser's client: a flat session of its own on the page's
// target, attached at the first method call, so the domains the client enables and the events it
// hears are its own and never the engine's.
#include "Runtime.h"
#include "browser/DevToolsMessage.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// An error dictionary as DevTools writes one, for failures that never reached it.
std::string devToolsError(int code, const std::string& message) {
  return "{\"code\":" + std::to_string(code) + ",\"message\":" + jsonQuoted(message) + "}";
}

}  // namespace

void ChromiumPage::devToolsCall(int id, const std::string& method, const std::string& paramsJson) {
  if (closed)
    return;
  if (engineDead) {
    host->devToolsResult(id, false, devToolsError(-32000, kEngineFailedText));
    return;
  }
  json params = json::parse(paramsJson, nullptr, false);
  if (params.is_discarded() || !params.is_object()) {
    host->devToolsResult(id, false, devToolsError(-32700, "params are not a JSON object"));
    return;
  }
  devToolsQueue.push_back({id, method, std::move(params)});
  if (!devToolsSession.empty()) {
    flushDevToolsQueue();
    return;
  }
  if (devToolsAttaching)
    return;
  devToolsAttaching = true;
  // The page's target is known once its own session is ready.
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  auto attach = [weak] {
    auto page = weak.lock();
    if (page && !page->closed)
      page->attachDevToolsSession();
  };
  if (sessionReady)
    attach();
  else
    waiting.push_back(attach);
}

void ChromiumPage::attachDevToolsSession() {
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  std::shared_ptr<DevToolsConnection> connection = context->connection;
  connection->send(
      "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
      [weak, current, connection](const json& result, const std::string& error) {
        // Reader thread: the events are routed before the UI thread hears of the session.
        const std::string session = stringField(result, "sessionId");
        if (!session.empty()) {
          connection->setEventHandler(
              session, [weak, current](const std::string& method, const json& params) {
                std::string text = params.dump(-1, ' ', false, json::error_handler_t::replace);
                postUiTask([weak, current, method, text = std::move(text)] {
                  auto page = weak.lock();
                  if (page && !page->closed && page->generation == current)
                    page->host->devToolsEvent(method, text);
                });
              });
        }
        postUiTask([weak, current, session, error] {
          auto page = weak.lock();
          if (page && !page->closed && page->generation == current)
            page->devToolsSessionAttached(session, error);
        });
      });
}

void ChromiumPage::devToolsSessionAttached(const std::string& session, const std::string& error) {
  devToolsAttaching = false;
  if (session.empty()) {
    LOG(WARNING) << "chromium engine: no DevTools session for the client: " << error;
    std::vector<DevToolsCallWaiting> failed;
    failed.swap(devToolsQueue);
    for (const DevToolsCallWaiting& call : failed)
      host->devToolsResult(call.id, false, devToolsError(-32000, "no DevTools session: " + error));
    return;
  }
  devToolsSession = session;
  flushDevToolsQueue();
}

void ChromiumPage::flushDevToolsQueue() {
  std::vector<DevToolsCallWaiting> calls;
  calls.swap(devToolsQueue);
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  for (DevToolsCallWaiting& call : calls) {
    const int id = call.id;
    context->connection->send(
        call.method, call.params, devToolsSession,
        [weak, current, id](const json& result, const std::string& error) {
          // Reader thread: a screenshot's result is serialised here, not on the UI thread.
          const bool success = error.empty();
          std::string text;
          if (success || (result.is_object() && result.contains("message")))
            text = result.dump(-1, ' ', false, json::error_handler_t::replace);
          else
            text = devToolsError(-32000, error);
          postUiTask([weak, current, id, success, text = std::move(text)] {
            auto page = weak.lock();
            if (page && !page->closed && page->generation == current)
              page->host->devToolsResult(id, success, text);
          });
        });
  }
}

void ChromiumPage::dropDevToolsSession() {
  const bool had = !devToolsSession.empty() || devToolsAttaching || !devToolsQueue.empty();
  if (!devToolsSession.empty() && context && context->connection)
    context->connection->setEventHandler(devToolsSession, nullptr);
  devToolsSession.clear();
  devToolsAttaching = false;
  devToolsQueue.clear();
  if (had && host)
    host->devToolsDetached();
}

}  // namespace cefstandin
