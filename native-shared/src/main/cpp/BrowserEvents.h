// What the page of one browser tells its host: loads, history state, title, address and cursor.
#ifndef TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_
#define TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_

#include <cstdint>
#include <vector>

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

  // Popup widgets (a dropdown list): shown or hidden, and its rectangle in view coordinates
  // (device-independent). The core already draws the popup into the view frames; these are for
  // hosts that want to know or draw it themselves.
  virtual void onPopupShow(bool /*show*/) {}
  virtual void onPopupSize(const CefRect& /*rect*/) {}

  // The input-method composition's range changed: `range` of the focused element's text and the
  // view rectangle (device-independent) of each of its characters, for placing a candidate window.
  virtual void onImeCompositionRangeChanged(const CefRange& /*range*/,
                                            const std::vector<CefRect>& /*characterBounds*/) {}
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_
