// The standalone program's page commands (history, loading, scripts) and the page events it sends
// a host that asked for them.
#ifndef TAVREL_NATIVE_STANDALONE_PAGECOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_PAGECOMMANDS_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "BrowserClient.h"
#include "BrowserEvents.h"
#include "MessageChannel.h"

namespace tavrel {

// The events sink of one browser: sends the events its host subscribed to as requests
// "browser_onLoadStart_" + id, "browser_onLoadEnd_" (HTTP status), "browser_onLoadError_"
// (errorCode,errorText,failedUrl), "browser_onLoadingState_" (isLoading,canGoBack,canGoForward as
// t/f flags), "browser_onTitleChange_" (title), "browser_onAddressChange_" (URL) and
// "browser_onCursorChange_" (CEF's cursor type number). Texts are UTF-8 with CR and LF turned into
// spaces (and commas in the error text too, so that the URL after it may hold commas).
//
// Events are opt-in: nothing is sent until "browser_subscribe_" + id names them, so a host that
// never subscribes sees exactly the requests it saw before.
//
// Thread safety: safe. The event methods run on the CEF UI thread (the main thread) and send their
// request without waiting for the answer: the UI thread never blocks on the host for an event, and
// an event's answer is only taken off the channel's books. The subscription is a set of bits
// written by the channel's reader thread and read by the UI thread (atomic).
class RemoteBrowserEvents : public BrowserEvents {
 public:
  // `channel` is not owned and must outlive the sink's last event (CEF is shut down before the
  // channel goes).
  RemoteBrowserEvents(MessageChannel& channel, const std::string& browserId);

  RemoteBrowserEvents(const RemoteBrowserEvents&) = delete;
  RemoteBrowserEvents& operator=(const RemoteBrowserEvents&) = delete;

  // Reader thread: the payload of "browser_subscribe_": event names out of load, title, address and
  // cursor joined by ","; it replaces the earlier subscription (an empty payload ends every one). An
  // unknown name throws std::invalid_argument and leaves the subscription as it was.
  void subscribe(const std::string& payload);

  // BrowserEvents methods (UI thread):
  void onLoadStart() override;
  void onLoadEnd(int httpStatusCode) override;
  void onLoadError(int errorCode, const CefString& errorText, const CefString& failedUrl) override;
  void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override;
  void onTitleChange(const CefString& title) override;
  void onAddressChange(const CefString& url) override;
  void onCursorChange(cef_cursor_type_t type) override;
  // "browser_onQuestionWithdrawn_" + id with the question's id: the host's pending answer to it
  // will be ignored. Sent only to a host that subscribed to something (only such a host is asked).
  void onQuestionWithdrawn(uint64_t id) override;
  // Subscription "popupwidget": "browser_onPopupShow_" + id (t/f) and "browser_onPopupSize_"
  // (x,y,width,height in view coordinates). The frames already show the popup; these are for hosts
  // that draw it themselves.
  void onPopupShow(bool show) override;
  void onPopupSize(const CefRect& rect) override;
  // Subscription "ime": "browser_onImeCompositionRangeChanged_" + id with `from,to` (-1,-1 none)
  // and then "|x,y,width,height" for each character of the composition (view coordinates).
  void onImeCompositionRangeChanged(const CefRange& range,
                                    const std::vector<CefRect>& bounds) override;

 private:
  // Sends prefix + browserId with `payload` when `group` is subscribed; failures are logged.
  void send(uint32_t group, const char* prefix, const std::string& payload);

  MessageChannel* const channel;
  const std::string browserId;
  std::atomic<uint32_t> subscribed{0};
};

// Registers the page commands of browser `id` beside its seven others: "browser_go-back_",
// "browser_go-forward_", "browser_stop-load_" (payloads ignored), "browser_execute-js_" (the
// script percent-encoded as UTF-8, optionally followed by "|" the percent-encoded script URL and
// "|" the start line), "browser_subscribe_" and "browser_answer_" (see parseQuestionAnswer; an
// answer to a question this browser never asked is an error, a late one is ignored with a WARNING). Each handler holds a reference to the client.
// Called on the reader thread.
void registerPageCommands(MessageChannel& channel,
                          const std::string& id,
                          CefRefPtr<BrowserClient> client,
                          std::shared_ptr<RemoteBrowserEvents> events);
// Removes them again; absent names are ignored.
void unregisterPageCommands(MessageChannel& channel, const std::string& id);

// An answer of the host to a question of the page ("browser_answer_" + id): `questionId|accept|
// number|text|path|path...`, accept "t" (proceed, run, success), "f" (cancel, failure) or "k"
// (success that keeps a persistent question open); text and paths percent-encoded UTF-8. The
// question's own code reads the fields it needs. Throws std::invalid_argument or
// std::out_of_range when the payload does not read.
struct QuestionReply {
  uint64_t id = 0;
  QuestionAnswer answer;
  bool keepOpen = false;
};
QuestionReply parseQuestionAnswer(const std::string& payload);

// Decodes %XX escapes (either case); every other byte stands for itself, "+" included. A "%" not
// followed by two hex digits throws std::invalid_argument naming its position.
std::string percentDecode(const std::string& text);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_PAGECOMMANDS_H_
