// The process messages of the message router, shared by its browser side and the engines that play
// its renderer side (with the default configuration: js_query_function "cefQuery"):
//   "cefQueryMsg" from the page:       context id (int), request id (int), persistent (bool),
//                                       request (string)
//   "cefQueryCancelMsg" from the page: context id (int), request id (int)
//   "cefQueryMsg" to the page:         context id (int), request id (int), success (bool), then
//                                       the response (string) or error code (int) and message
// A context id names one document of the page (a new document, a new id); request ids count the
// queries of one context. Pure functions; any thread.
#ifndef TAVREL_STANDIN_WRAPPER_QUERYMESSAGES_H_
#define TAVREL_STANDIN_WRAPPER_QUERYMESSAGES_H_

#include <string>

#include "include/cef_process_message.h"

namespace cefstandin {
namespace queries {

constexpr char kQueryMessage[] = "cefQueryMsg";
constexpr char kCancelMessage[] = "cefQueryCancelMsg";
// What a query nobody takes, or one canceled by the browser side, fails with.
constexpr int kCanceledErrorCode = -1;
constexpr char kCanceledErrorMessage[] = "The query has been canceled";

CefRefPtr<CefProcessMessage> queryMessage(const std::string& name,
                                          int contextId,
                                          int requestId,
                                          bool persistent,
                                          const CefString& request);
CefRefPtr<CefProcessMessage> cancelMessage(const std::string& name, int contextId, int requestId);
CefRefPtr<CefProcessMessage> successMessage(const std::string& name,
                                            int contextId,
                                            int requestId,
                                            const CefString& response);
CefRefPtr<CefProcessMessage> failureMessage(const std::string& name,
                                            int contextId,
                                            int requestId,
                                            int errorCode,
                                            const CefString& errorMessage);

// An answer as the page reads it.
struct Answer {
  int contextId = 0;
  int requestId = 0;
  bool success = false;
  std::string response;  // UTF-8
  int errorCode = 0;
  std::string errorMessage;  // UTF-8
};
// False when `message` is not an answer of the router with default names.
bool readAnswer(const CefRefPtr<CefProcessMessage>& message, Answer& answer);

}  // namespace queries
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_WRAPPER_QUERYMESSAGES_H_
