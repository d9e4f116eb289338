// The message router of the wrapper library: the browser side routes the page's queries to its
// handlers and their answers back; the renderer side exists for applications' render-process
// handlers (this runtime's engines play the renderer side themselves, see QueryMessages.h).
#include "include/wrapper/cef_message_router.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime.h"
#include "include/base/cef_logging.h"
#include "wrapper/QueryMessages.h"

namespace cefstandin {
namespace {

class BrowserSideRouter;

// One query's callback. Safe on any thread: every answer goes to the UI thread as a task, where
// the router finds the query still pending or ignores the answer. `router` is cleared (under
// `lock`) once the query is complete or canceled, which also cuts the router -> query ->
// callback -> router cycle.
class QueryCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  QueryCallback(CefRefPtr<BrowserSideRouter> router,
                int browserId,
                int64_t queryId,
                bool persistent)
      : router(router), browserId(browserId), queryId(queryId), persistent(persistent) {}

  void Success(const CefString& response) override;
  void Failure(int errorCode, const CefString& errorMessage) override;
  void detach() {
    std::lock_guard<std::mutex> guard(lock);
    router = nullptr;
  }

 private:
  CefRefPtr<BrowserSideRouter> take(bool completes) {
    std::lock_guard<std::mutex> guard(lock);
    CefRefPtr<BrowserSideRouter> current = router;
    if (completes)
      router = nullptr;
    return current;
  }

  std::mutex lock;
  CefRefPtr<BrowserSideRouter> router;  // guarded by `lock`
  const int browserId;
  const int64_t queryId;
  const bool persistent;

  IMPLEMENT_REFCOUNTING(QueryCallback);
};

// Thread safety: the router's state is touched on the UI thread only; answers come there as tasks.
class BrowserSideRouter : public CefMessageRouterBrowserSide {
 public:
  explicit BrowserSideRouter(const CefMessageRouterConfig& config)
      : queryName(config.js_query_function.ToString() + "Msg"),
        cancelName(config.js_cancel_function.ToString() + "Msg") {}

  bool AddHandler(Handler* handler, bool first) override {
    if (!handler || std::find(handlers.begin(), handlers.end(), handler) != handlers.end())
      return false;
    handlers.insert(first ? handlers.begin() : handlers.end(), handler);
    return true;
  }

  bool RemoveHandler(Handler* handler) override {
    auto it = std::find(handlers.begin(), handlers.end(), handler);
    if (it == handlers.end())
      return false;
    handlers.erase(it);
    cancelMatching([handler](const Query& q) { return q.handler == handler; }, true);
    return true;
  }

  void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    const int browserId = browser ? browser->GetIdentifier() : 0;
    cancelMatching(
        [browserId, handler](const Query& q) {
          return (browserId == 0 || q.browserId == browserId) &&
                 (handler == nullptr || q.handler == handler);
        },
        true);
  }

  int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    const int browserId = browser ? browser->GetIdentifier() : 0;
    int count = 0;
    for (const auto& entry : pending) {
      const Query& q = entry.second;
      if ((browserId == 0 || q.browserId == browserId) &&
          (handler == nullptr || q.handler == handler))
        ++count;
    }
    return count;
  }

  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { cancelBrowser(browser); }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override { cancelBrowser(browser); }
  // The frame's document goes: its queries with it (the page hears nothing, it is gone).
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override {
    cancelBrowser(browser);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override {
    if (sourceProcess != PID_RENDERER || !message || !browser)
      return false;
    const std::string name = message->GetName().ToString();
    if (name == queryName)
      return query(browser, frame, message->GetArgumentList());
    if (name == cancelName)
      return cancel(browser, message->GetArgumentList());
    return false;
  }

  // UI thread, from a callback's task.
  void answered(int browserId,
                int64_t queryId,
                bool success,
                const CefString& response,
                int errorCode,
                const CefString& errorMessage) {
    auto it = pending.find(queryId);
    if (it == pending.end() || it->second.browserId != browserId) {
      VLOG(1) << "message router: answer to query " << queryId << " ignored (no longer pending)";
      return;
    }
    Query q = it->second;
    if (!success || !q.persistent) {
      erasePending(it);
      q.callback->detach();
    }
    if (!q.frame)
      return;
    q.frame->SendProcessMessage(
        PID_RENDERER, success
                          ? queries::successMessage(queryName, q.contextId, q.requestId, response)
                          : queries::failureMessage(queryName, q.contextId, q.requestId, errorCode,
                                                    errorMessage));
  }

 private:
  struct Query {
    int browserId = 0;
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
    int contextId = 0;
    int requestId = 0;
    bool persistent = false;
    Handler* handler = nullptr;
    CefRefPtr<QueryCallback> callback;
  };

  bool query(CefRefPtr<CefBrowser> browser,
             CefRefPtr<CefFrame> frame,
             CefRefPtr<CefListValue> args) {
    if (args->GetSize() < 4 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT) {
      LOG(WARNING) << "message router: malformed query message ignored";
      return true;
    }
    Query q;
    q.browserId = browser->GetIdentifier();
    q.browser = browser;
    q.frame = frame;
    q.contextId = args->GetInt(0);
    q.requestId = args->GetInt(1);
    q.persistent = args->GetBool(2);
    const CefString request = args->GetString(3);
    const int64_t queryId = ++lastQueryId;
    q.callback = new QueryCallback(this, q.browserId, queryId, q.persistent);
    // A copy: a handler may add or remove handlers while it runs.
    const std::vector<Handler*> current = handlers;
    for (Handler* handler : current) {
      if (handler->OnQuery(browser, frame, queryId, request, q.persistent, q.callback.get())) {
        q.handler = handler;
        break;
      }
    }
    if (!q.handler) {
      q.callback->detach();
      if (frame)
        frame->SendProcessMessage(
            PID_RENDERER,
            queries::failureMessage(queryName, q.contextId, q.requestId,
                                    queries::kCanceledErrorCode, queries::kCanceledErrorMessage));
      return true;
    }
    // Answers always come as later UI tasks, so the query is on the books before any of them.
    byRequest[RequestKey(q.browserId, q.contextId, q.requestId)] = queryId;
    pending[queryId] = q;
    return true;
  }

  bool cancel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args) {
    if (args->GetSize() < 2 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT)
      return true;
    // Found through the index: a page cancelling in a loop costs a lookup, not a walk over all
    // its open queries.
    auto key = byRequest.find(RequestKey(browser->GetIdentifier(), args->GetInt(0), args->GetInt(1)));
    if (key == byRequest.end())
      return true;
    auto it = pending.find(key->second);
    if (it == pending.end())
      return true;
    std::pair<int64_t, Query> canceled(it->first, it->second);
    erasePending(it);
    canceledOne(canceled, false);
    return true;
  }

  void cancelBrowser(CefRefPtr<CefBrowser> browser) {
    if (!browser)
      return;
    const int browserId = browser->GetIdentifier();
    cancelMatching([browserId](const Query& q) { return q.browserId == browserId; }, false);
  }

  // Takes the matching queries off the books, tells their handlers, and with `tellPage` fails them
  // in the page as well.
  template <typename Predicate>
  void cancelMatching(Predicate matches, bool tellPage) {
    std::vector<std::pair<int64_t, Query>> canceled;
    for (auto it = pending.begin(); it != pending.end();) {
      if (matches(it->second)) {
        canceled.emplace_back(it->first, it->second);
        it = erasePending(it);
      } else {
        ++it;
      }
    }
    for (auto& entry : canceled)
      canceledOne(entry, tellPage);
  }

  // Tells a query's handler (and with `tellPage` its page) that it is canceled; it is off the books.
  void canceledOne(std::pair<int64_t, Query>& entry, bool tellPage) {
    Query& q = entry.second;
    q.callback->detach();
    if (tellPage && q.frame)
      q.frame->SendProcessMessage(
          PID_RENDERER,
          queries::failureMessage(queryName, q.contextId, q.requestId, queries::kCanceledErrorCode,
                                  queries::kCanceledErrorMessage));
    q.handler->OnQueryCanceled(q.browser, q.frame, entry.first);
  }

  using RequestKey = std::tuple<int, int, int>;  // browser, context, the page's request id

  std::map<int64_t, Query>::iterator erasePending(std::map<int64_t, Query>::iterator it) {
    auto key = byRequest.find(RequestKey(it->second.browserId, it->second.contextId,
                                         it->second.requestId));
    if (key != byRequest.end() && key->second == it->first)
      byRequest.erase(key);
    return pending.erase(it);
  }

  const std::string queryName;
  const std::string cancelName;
  std::vector<Handler*> handlers;
  std::map<int64_t, Query> pending;
  // The page's side of each pending query -> its id in `pending`.
  std::map<RequestKey, int64_t> byRequest;
  int64_t lastQueryId = 0;

  IMPLEMENT_REFCOUNTING(BrowserSideRouter);
};

void QueryCallback::Success(const CefString& response) {
  CefRefPtr<BrowserSideRouter> current = take(!persistent);
  if (!current)
    return;
  const int browser = browserId;
  const int64_t query = queryId;
  const std::u16string text = response.ToString16();
  postUiTask([current, browser, query, text] {
    current->answered(browser, query, true, CefString(text), 0, CefString());
  });
}

void QueryCallback::Failure(int errorCode, const CefString& errorMessage) {
  CefRefPtr<BrowserSideRouter> current = take(true);
  if (!current)
    return;
  const int browser = browserId;
  const int64_t query = queryId;
  const std::u16string text = errorMessage.ToString16();
  postUiTask([current, browser, query, errorCode, text] {
    current->answered(browser, query, false, CefString(), errorCode, CefString(text));
  });
}

// The renderer side of an application's render process. This runtime starts no render process,
// so nothing here is called by the runtime; it keeps the contexts it was told of and takes the
// router's answers off the wire.
class RendererSideRouter : public CefMessageRouterRendererSide {
 public:
  explicit RendererSideRouter(const CefMessageRouterConfig& config)
      : queryName(config.js_query_function.ToString() + "Msg") {}

  int GetPendingCount(CefRefPtr<CefBrowser>, CefRefPtr<CefV8Context>) override { return 0; }
  void OnContextCreated(CefRefPtr<CefBrowser>,
                        CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    if (context)
      contexts.push_back(context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser>,
                         CefRefPtr<CefFrame>,
                         CefRefPtr<CefV8Context> context) override {
    contexts.erase(std::remove_if(contexts.begin(), contexts.end(),
                                  [&](const CefRefPtr<CefV8Context>& c) {
                                    return c.get() == context.get() ||
                                           (context && c->IsSame(context));
                                  }),
                   contexts.end());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame>,
                                CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override {
    return sourceProcess == PID_BROWSER && message && message->GetName().ToString() == queryName;
  }

 private:
  const std::string queryName;
  std::vector<CefRefPtr<CefV8Context>> contexts;  // render thread only

  IMPLEMENT_REFCOUNTING(RendererSideRouter);
};

}  // namespace
}  // namespace cefstandin

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(
    const CefMessageRouterConfig& config) {
  return new cefstandin::BrowserSideRouter(config);
}

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(
    const CefMessageRouterConfig& config) {
  return new cefstandin::RendererSideRouter(config);
}
