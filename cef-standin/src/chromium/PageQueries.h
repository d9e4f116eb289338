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
