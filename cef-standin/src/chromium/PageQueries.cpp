// The query script and the chromium page's part of the message router: set-up, the binding's
// calls and the router's answers (see PageQueries.h).
#include "chromium/PageQueries.h"

#include <nlohmann/json.hpp>

#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"
#include "wrapper/QueryMessages.h"

namespace cefstandin {

using nlohmann::json;

// Spliced into pageQueryScript inside single quotes, so the name must hold no quote or backslash.
const char kQueryBinding[] = "__tavrelQuery";

const std::string& pageQueryScript() {
  // The own-property check on __tavrelQueryAnswer makes a second run in the same document a no-op,
  // which matters because installQueries both registers the script for new documents and evaluates
  // it in the current one. The three functions are non-writable and non-configurable, so the page
  // cannot replace them. The binding is looked up on each send, and cefQuery throws while it is
  // absent. Ids count up from 1 per document. A persistent query stays open until it fails or is
  // cancelled. A throwing callback is rethrown from a timer.
  static const std::string script = std::string(R"JS((() => {
  if (Object.prototype.hasOwnProperty.call(window, '__tavrelQueryAnswer')) return;
  const bindingName = ')JS") + kQueryBinding +
                                    R"JS(';
  const open = new Map();
  let next = 0;
  const send = (message) => {
    const binding = globalThis[bindingName];
    if (typeof binding !== 'function') throw new Error('cefQuery is not available in this page');
    binding(JSON.stringify(message));
  };
  const define = (name, value) =>
      Object.defineProperty(window, name, {value, writable: false, configurable: false});
  define('cefQuery', function(query) {
    if (query === null || typeof query !== 'object')
      throw new TypeError('cefQuery expects an object {request, persistent, onSuccess, onFailure}');
    const id = ++next;
    const persistent = !!query.persistent;
    open.set(id, {onSuccess: query.onSuccess, onFailure: query.onFailure, persistent});
    send({kind: 'query', id, persistent,
          request: query.request === undefined ? '' : String(query.request)});
    return id;
  });
  define('cefQueryCancel', function(id) {
    if (open.delete(id)) send({kind: 'cancel', id});
  });
  define('__tavrelQueryAnswer', (id, success, value, message) => {
    const query = open.get(id);
    if (!query) return;
    if (!success || !query.persistent) open.delete(id);
    const callback = success ? query.onSuccess : query.onFailure;
    if (typeof callback !== 'function') return;
    try {
      if (success) callback(value); else callback(value, message);
    } catch (e) {
      setTimeout(() => { throw e; });
    }
  });
})();)JS";
  return script;
}

std::string queryAnswerExpression(int requestId,
                                  bool success,
                                  const std::string& response,
                                  int errorCode,
                                  const std::string& errorMessage) {
  // Each string becomes a JSON string literal, which is also a valid JavaScript literal.
  // ensure_ascii off keeps UTF-8 as is, and the replace handler turns invalid UTF-8 into U+FFFD
  // instead of throwing. For query 7, a response of say "hi" gives __tavrelQueryAnswer(7, true,
  // "say \"hi\"").
  const auto text = [](const std::string& value) {
    return json(value).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  if (success)
    return "__tavrelQueryAnswer(" + std::to_string(requestId) + ", true, " + text(response) + ")";
  // The code takes the script's value slot and the message follows, so onFailure(code, message)
  // runs. Query 3 failing as unreadable gives __tavrelQueryAnswer(3, false, -2, "the query could
  // not be read").
  return "__tavrelQueryAnswer(" + std::to_string(requestId) + ", false, " +
         std::to_string(errorCode) + ", " + text(errorMessage) + ")";
}

// The binding goes first so the script's send can find it. Then the script is registered for
// documents yet to come, and then evaluated in the document already there. Errors are only logged.
void ChromiumPage::installQueries() {
  auto logged = [](const json&, const std::string& error) { logQuerySetUpError(error); };
  context->connection->send("Runtime.addBinding", {{"name", std::string(kQueryBinding)}}, sessionId,
                            logged);
  context->connection->send("Page.addScriptToEvaluateOnNewDocument",
                            {{"source", pageQueryScript()}}, sessionId, logged);
  context->connection->send("Runtime.evaluate", {{"expression", pageQueryScript()}}, sessionId,
                            logged);
}

void ChromiumPage::queryBindingCalled(const json& params) {
  if (closed || !host)
    return;
  // The calling document's context, or 0 if absent. It travels in the router's message, and
  // messageToPage evaluates the answer in answer.contextId.
  const int contextId = intField(params, "executionContextId", 0);
  const QueryReport report = readQueryReport(stringField(params, "payload"));
  switch (report.kind) {
    case QueryReport::kQuery:
      host->messageFromPage(queries::queryMessage(queries::kQueryMessage, contextId,
                                                  report.requestId, report.persistent,
                                                  CefString(report.request)));
      break;
    case QueryReport::kCancel:
      host->messageFromPage(
          queries::cancelMessage(queries::kCancelMessage, contextId, report.requestId));
      break;
    case QueryReport::kUnreadable:
      LOG(WARNING) << "chromium engine: unreadable query " << report.requestId
                   << " from the page failed";
      // An unreadable query never reaches the router. Its failure is evaluated straight back in
      // the calling context, so the page's onFailure runs and the query does not stay open.
      sendOnSession("Runtime.evaluate",
                    {{"expression", queryAnswerExpression(report.requestId, false, "",
                                                          kUnreadableQueryCode,
                                                          kUnreadableQueryMessage)},
                     {"contextId", contextId}});
      break;
    case QueryReport::kIgnored:
      break;
  }
}

void ChromiumPage::messageToPage(const CefRefPtr<CefProcessMessage>& message) {
  queries::Answer answer;
  // Messages that are not router answers are ignored.
  if (!queries::readAnswer(message, answer))
    return;
  // In the query's own document: once that is gone, Chromium refuses the evaluation and the
  // answer is dropped.
  sendOnSession(
      "Runtime.evaluate",
      {{"expression", queryAnswerExpression(answer.requestId, answer.success, answer.response,
                                            answer.errorCode, answer.errorMessage)},
       {"contextId", answer.contextId}},
      [](const json&, const std::string& error) {
        if (!error.empty())
          VLOG(1) << "chromium engine: query answer dropped: " << error;
      });
}

}  // namespace cefstandin
