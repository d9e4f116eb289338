// What the page of one browser tells its host: loads, history state, title, address and cursor.
#ifndef TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_
#define TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_

#include <cstdint>

#include "include/cef_base.h"

namespace tavrel {

// The optional events sink a host gives its BrowserClient. Every method is called on the CEF UI
// thread, in the order CEF reports the events, and only for the browser's main frame. An
// implementation must not block for long: the UI thread renders the page too. The client holds its
// sink (shared ownership) for its whole life, so the sink lives at least as long as the client.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;

  virtual void onLoadStart() = 0;
  virtual void onLoadEnd(int httpStatusCode) = 0;
  // `errorCode` is CEF's (negative) net error code.
  virtual void onLoadError(int errorCode, const CefString& errorText,
                           const CefString& failedUrl) = 0;
  virtual void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) = 0;
  virtual void onTitleChange(const CefString& title) = 0;
  virtual void onAddressChange(const CefString& url) = 0;
  virtual void onCursorChange(cef_cursor_type_t type) = 0;

  // Methods added after the first page events have defaults, so sinks written before them keep
  // compiling and hear nothing new.

  // Question `id` of the client's PendingQuestions was withdrawn unanswered (browser closed, page
  // moved on): the application's pending answer to it will be ignored.
  virtual void onQuestionWithdrawn(uint64_t /*id*/) {}

  // The page's JavaScript asked query `questionId` (window.cefQuery) with `request`; a persistent
  // query may be answered many times. True: the host takes it and answers it through the client's
  // questions; false: nobody does, and the page gets CEF's failure for an unhandled query. Throwing
  // std::exception fails the query in the page with the exception's text.
  virtual bool onQuery(uint64_t /*questionId*/, const CefString& /*request*/,
                       bool /*persistent*/) {
    return false;
  }
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_
