/*
 * Files each router query as a kQuery question through the client, keeps the router's query id
 * mapped to the question id in `questionOf`, and hands the question to the events sink. Queries
 * past kMaxOpenQueries fail at once, and a query the sink declines, throws on or the router
 * cancels leaves `questionOf` and is withdrawn from the table.
 */
#include "QueryHandler.h"

#include <exception>
#include <string>

#include "BrowserClient.h"
#include "include/base/cef_logging.h"

namespace tavrel {

const char kQueryRefusedMessage[] = "too many open queries";

bool QueryHandler::OnQuery(CefRefPtr<CefBrowser>,
                           CefRefPtr<CefFrame>,
                           int64_t queryId,
                           const CefString& request,
                           bool persistent,
                           CefRefPtr<Callback> callback) {
  if (!events)
    return false;
  if (client.questions().openCount(QuestionKind::kQuery) >= kMaxOpenQueries) {
    // Post-increment logs the 1st refusal in a row (0 % 1000 == 0), then the 1001st, 2001st and so
    // on; the logged count is already incremented.
    if (refusedInARow++ % kMaxOpenQueries == 0)
      LOG(WARNING) << "query refused: " << kMaxOpenQueries
                   << " queries of this browser are open already (" << refusedInARow
                   << " refused in a row)";
    callback->Failure(kQueryRefused, CefString(kQueryRefusedMessage));
    return true;
  }
  refusedInARow = 0;
  forgetAnswered();
  const uint64_t questionId = client.ask(
      QuestionKind::kQuery,
      [callback](const QuestionAnswer& answer) {
        if (answer.accept)
          callback->Success(CefString(answer.text));
        else
          callback->Failure(answer.number, CefString(answer.text));
      },
      nullptr, persistent);
  questionOf[queryId] = questionId;
  VLOG(1) << "query " << questionId << " asked (" << (persistent ? "persistent, " : "")
          << request.length() << " UTF-16 units)";
  // A throw fails the query here and returns true, since the callback has been answered; a plain
  // false returns false so the router fails it with its own cancel.
  bool taken = false;
  try {
    taken = events->onQuery(questionId, request, persistent);
  } catch (const std::exception& e) {
    LOG(WARNING) << "query " << questionId << " failed: " << e.what();
    questionOf.erase(queryId);
    client.questions().withdraw(questionId);
    callback->Failure(kQueryUndeliverable, CefString(std::string(e.what())));
    return true;
  }
  if (!taken) {
    questionOf.erase(queryId);
    client.questions().withdraw(questionId);
  }
  return taken;
}

void QueryHandler::forgetAnswered() {
  // Queries answered or failed since are off the books already; their entries go here.
  const size_t open = client.questions().openCount(QuestionKind::kQuery);
  // Sweeps only with at least 64 entries and answered ones making up half or more: 100 entries
  // with 30 open sweeps, 100 with 60 open does not.
  if (questionOf.size() < 64 || questionOf.size() < 2 * open)
    return;
  for (auto it = questionOf.begin(); it != questionOf.end();) {
    if (client.questions().isOpen(it->second))
      ++it;
    else
      it = questionOf.erase(it);
  }
}

void QueryHandler::OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t queryId) {
  auto it = questionOf.find(queryId);
  if (it == questionOf.end())
    return;
  const uint64_t questionId = it->second;
  questionOf.erase(it);
  // The sink hears of the withdrawal only when `withdraw` returns true.
  if (client.questions().withdraw(questionId) && events)
    events->onQuestionWithdrawn(questionId);
}

}  // namespace tavrel
