// The synthetic page's query triggers and answers (see SyntheticEngine.h, "Queries").
#include <string>

#include "engine/SyntheticView.h"
#include "include/base/cef_logging.h"
#include "wrapper/QueryMessages.h"

namespace cefstandin {
namespace synthetic {

namespace {

constexpr char kQueryPrefix[] = "cefQuery:";
// "cefQueryCancel:" differs from "cefQuery:" at its ninth character, so the query test never
// catches a cancel.
constexpr char kCancelPrefix[] = "cefQueryCancel:";

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// False on a bad escape.
bool percentDecode(const std::string& text, std::string& out) {
  // "a%20b" decodes to "a b". A "%" that is not followed by two hex digits, as in "%2" or "%zz",
  // fails the whole text.
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0)
      return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

bool startsWith(const std::string& text, const char* prefix) {
  // compare clamps to the text's length, so a text shorter than the prefix compares unequal
  // instead of reading past its end.
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

void ViewCore::runQueryScript(const std::string& code) {
  if (!host)
    return;
  if (startsWith(code, kQueryPrefix)) {
    const std::string rest = code.substr(std::char_traits<char>::length(kQueryPrefix));
    std::string request;
    // A trigger reads "cefQuery:o:<escaped request>" for a one-shot query or "cefQuery:p:..." for
    // a persistent one.
    if (rest.size() < 2 || (rest[0] != 'o' && rest[0] != 'p') || rest[1] != ':' ||
        !percentDecode(rest.substr(2), request)) {
      VLOG(1) << "synthetic engine: malformed query trigger ignored";
      return;
    }
    const bool persistent = rest[0] == 'p';
    // Ids grow per view, and openQueries maps each live id to whether it is persistent.
    const int requestId = ++lastRequestId;
    openQueries[requestId] = persistent;
    host->messageFromPage(queries::queryMessage(queries::kQueryMessage, documentId, requestId,
                                                persistent, CefString(request)));
  } else if (startsWith(code, kCancelPrefix)) {
    int requestId = 0;
    try {
      // std::stoi accepts leading spaces and ignores trailing characters, so "12x" cancels query
      // 12.
      requestId = std::stoi(code.substr(std::char_traits<char>::length(kCancelPrefix)));
    } catch (const std::exception&) {
      return;
    }
    // Only a query still open sends a cancel, so unknown, answered or repeated ids send nothing.
    if (openQueries.erase(requestId) == 0)
      return;
    host->messageFromPage(queries::cancelMessage(queries::kCancelMessage, documentId, requestId));
  }
}

void ViewCore::messageToPage(const CefRefPtr<CefProcessMessage>& message) {
  queries::Answer answer;
  // Answers meant for another document of this view are dropped.
  if (!host || !queries::readAnswer(message, answer) || answer.contextId != documentId)
    return;
  auto open = openQueries.find(answer.requestId);
  if (open == openQueries.end())
    return;
  // A persistent query stays open after a success and can be answered again; a failure, or any
  // answer to a one-shot query, closes it.
  if (!answer.success || !open->second)
    openQueries.erase(open);
  const std::string n = std::to_string(answer.requestId);
  host->titleChange(answer.success ? "query " + n + " success: " + answer.response
                                   : "query " + n + " failure " + std::to_string(answer.errorCode) +
                                         ": " + answer.errorMessage);
}

}  // namespace synthetic
}  // namespace cefstandin
