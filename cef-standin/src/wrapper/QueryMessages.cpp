/*
 * Builds and reads the message router's process messages as argument lists. Every kind starts with
 * the context id and request id in slots 0 and 1, and each builder adds its own fields after them.
 * Answers reuse the query's message name, and slot 2 tells a success, with the response in slot 3,
 * from a failure, with the error code in slot 3 and the message in slot 4. readAnswer reads that
 * answer layout back for the page side.
 */
#include "wrapper/QueryMessages.h"

namespace cefstandin {
namespace queries {

namespace {

// Writes the two ids every message kind starts with; the other builders add their fields from slot
// 2 on.
CefRefPtr<CefProcessMessage> withIds(const std::string& name, int contextId, int requestId) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, contextId);
  args->SetInt(1, requestId);
  return message;
}

}  // namespace

CefRefPtr<CefProcessMessage> queryMessage(const std::string& name,
                                          int contextId,
                                          int requestId,
                                          bool persistent,
                                          const CefString& request) {
  CefRefPtr<CefProcessMessage> message = withIds(name, contextId, requestId);
  // In a query, slot 2 is the persistent flag; in an answer the same slot is the success flag.
  message->GetArgumentList()->SetBool(2, persistent);
  message->GetArgumentList()->SetString(3, request);
  return message;
}

// A cancel carries only the two ids that name the page's request.
CefRefPtr<CefProcessMessage> cancelMessage(const std::string& name, int contextId, int requestId) {
  return withIds(name, contextId, requestId);
}

CefRefPtr<CefProcessMessage> successMessage(const std::string& name,
                                            int contextId,
                                            int requestId,
                                            const CefString& response) {
  CefRefPtr<CefProcessMessage> message = withIds(name, contextId, requestId);
  message->GetArgumentList()->SetBool(2, true);
  message->GetArgumentList()->SetString(3, response);
  return message;
}

CefRefPtr<CefProcessMessage> failureMessage(const std::string& name,
                                            int contextId,
                                            int requestId,
                                            int errorCode,
                                            const CefString& errorMessage) {
  CefRefPtr<CefProcessMessage> message = withIds(name, contextId, requestId);
  message->GetArgumentList()->SetBool(2, false);
  // A failure moves the text to slot 4, so a reader must check slot 2 before it reads slot 3.
  message->GetArgumentList()->SetInt(3, errorCode);
  message->GetArgumentList()->SetString(4, errorMessage);
  return message;
}

bool readAnswer(const CefRefPtr<CefProcessMessage>& message, Answer& answer) {
  // Compares with the default name, so answers sent under another configured query name are
  // refused.
  if (!message || message->GetName().ToString() != kQueryMessage)
    return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Only the ids and the flag are type-checked here.
  if (args->GetSize() < 4 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT ||
      args->GetType(2) != VTYPE_BOOL)
    return false;
  answer.contextId = args->GetInt(0);
  answer.requestId = args->GetInt(1);
  answer.success = args->GetBool(2);
  if (answer.success) {
    answer.response = args->GetString(3).ToString();
  } else {
    answer.errorCode = args->GetInt(3);
    answer.errorMessage = args->GetString(4).ToString();
  }
  return true;
}

}  // namespace queries
}  // namespace cefstandin
