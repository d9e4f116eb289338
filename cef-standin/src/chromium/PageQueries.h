// The message router's renderer side on the chromium engine: a script in the main world of every
// document defines window.cefQuery and window.cefQueryCancel (CEF's default names); they report
// through a binding, and the router's answers come back as evaluations in the document's own
// context, in the order they were sent, so a document never hears another's answers. Kept apart
// from the page reporter, which lives in an isolated world. Pure data; any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_PAGEQUERIES_H_
#define TAVREL_STANDIN_CHROMIUM_PAGEQUERIES_H_

#include <string>

namespace cefstandin {

// The main-world binding the script calls with a JSON message:
// {"kind":"query","id":n,"persistent":b,"request":s} or {"kind":"cancel","id":n}.
extern const char kQueryBinding[];

// What one call of the binding says. A payload that is no such message but starts as the script's
// query messages do ({"kind":"query","id":n,...) is kUnreadable with that id, so the query fails
// in the page rather than waiting for ever; anything else unreadable is kIgnored.
struct QueryReport {
  enum Kind { kIgnored, kQuery, kCancel, kUnreadable } kind = kIgnored;
  int requestId = 0;
  bool persistent = false;
  std::string request;  // UTF-8; half a surrogate pair reads as U+FFFD
};
QueryReport readQueryReport(const std::string& payload);

// The error a query that cannot be read fails with in the page.
constexpr int kUnreadableQueryCode = -2;
extern const char kUnreadableQueryMessage[];

// Logs an error answer to one of the set-up's commands: at WARNING, except the target having
// navigated or closed meanwhile (ordinary; verbose only).
void logQuerySetUpError(const std::string& error);

// Added to every new document (Page.addScriptToEvaluateOnNewDocument, main world) and evaluated
// once in the document that is there already.
const std::string& pageQueryScript();

// The expression that hands an answer to query `requestId` of the document it is evaluated in.
std::string queryAnswerExpression(int requestId,
                                  bool success,
                                  const std::string& response,
                                  int errorCode,
                                  const std::string& errorMessage);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_PAGEQUERIES_H_
