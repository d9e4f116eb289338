// The page's JavaScript queries (window.cefQuery, CEF's message router) as questions of the
// browser's PendingQuestions table, answered by the host through its events sink.
#ifndef TAVREL_NATIVE_SHARED_QUERYHANDLER_H_
#define TAVREL_NATIVE_SHARED_QUERYHANDLER_H_

#include <cstdint>
#include <map>
#include <memory>

#include "BrowserEvents.h"
#include "PendingQuestions.h"
#include "include/wrapper/cef_message_router.h"

namespace tavrel {

class BrowserClient;

// The error code a query fails with when it cannot reach its host (the sink threw: for example a
// request too long for the standalone protocol); the message is the reason.
constexpr int kQueryUndeliverable = -2;

// The most queries one browser keeps open (asked, not yet answered, failed or canceled). A query
// past it fails in the page at once with kQueryRefused and kQueryRefusedMessage, and never reaches
// the host: a page looping on queries nobody answers costs a bounded table.
constexpr size_t kMaxOpenQueries = 1000;
constexpr int kQueryRefused = -3;
extern const char kQueryRefusedMessage[];

// The handler the browser's message router hands every query to. A query becomes a question of
// kind kQuery (persistent when the page asked for a persistent query) and goes to the events sink
// as onQuery. The host answers it through the table: accept is success with `text` as the
// response, otherwise failure with `number` as the error code and `text` as the message; a
// persistent query stays open for further successes answered with keepOpen. A sink that does not
// take the query (no sink, or onQuery false) leaves it to the router, which fails it in the page
// as CEF does (-1, "The query has been canceled"). A query the router cancels (the page canceled
// it, navigated, closed or its renderer died) is withdrawn and told to the sink as
// onQuestionWithdrawn.
//
// Thread safety: the router's callbacks run on the UI thread and are the only users of
// `questionOf` and `refusedInARow`; answers run on any thread and touch only the router's thread-safe callback.
// Lifetime: owned by its BrowserClient, which it must not outlive.
class QueryHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  QueryHandler(BrowserClient& client, std::shared_ptr<BrowserEvents> events)
      : client(client), events(std::move(events)) {}

  QueryHandler(const QueryHandler&) = delete;
  QueryHandler& operator=(const QueryHandler&) = delete;

  // CefMessageRouterBrowserSide::Handler methods (UI thread):
  bool OnQuery(CefRefPtr<CefBrowser> browser,
               CefRefPtr<CefFrame> frame,
               int64_t queryId,
               const CefString& request,
               bool persistent,
               CefRefPtr<Callback> callback) override;
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame,
                       int64_t queryId) override;

 private:
  BrowserClient& client;
  const std::shared_ptr<BrowserEvents> events;
  // Forgets the entries of `questionOf` whose questions are answered, once they make up half of it,
  // so the sweep costs each query a constant share.
  void forgetAnswered();

  // The router's query id -> the question filed for it, while it may be open (UI thread only).
  std::map<int64_t, uint64_t> questionOf;
  // Queries refused since the last one taken (UI thread only): the refusal is logged at the first
  // and then every kMaxOpenQueries-th, not once per query of a looping page.
  size_t refusedInARow = 0;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_QUERYHANDLER_H_
