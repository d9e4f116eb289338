// A browser's DevTools client: method calls the host makes through CEF's DevTools protocol
// access, their results, and the events of the domains the host enabled.
#ifndef TAVREL_NATIVE_SHARED_DEVTOOLSCLIENT_H_
#define TAVREL_NATIVE_SHARED_DEVTOOLSCLIENT_H_

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_devtools_message_observer.h"
#include "include/cef_registration.h"

namespace tavrel {

// Pure: whether `text` is exactly one JSON object (RFC 8259, nesting at most 500 deep); the
// reason and its byte offset in `error` when it is not.
bool isJsonObject(const std::string& text, std::string& error);

// Thread safety: safe. `execute` and `setEventHandler` run on any thread; the observer methods
// and `browserClosed` on the CEF UI thread. `pending` and `eventHandler` are guarded by `lock`,
// which is never held while a callback or CEF runs; `registration` is touched on the UI thread
// only. JSON crosses as UTF-8 text, untouched.
class DevToolsClient : public CefDevToolsMessageObserver {
 public:
  // The result dictionary (success) or DevTools' error dictionary ({"code":..,"message":..}).
  // Called once, on the UI thread (or on the calling thread when nothing could be sent).
  using ResultCallback = std::function<void(bool success, const std::string& json)>;
  using EventHandler =
      std::function<void(const std::string& method, const std::string& paramsJson)>;

  DevToolsClient() = default;
  DevToolsClient(const DevToolsClient&) = delete;
  DevToolsClient& operator=(const DevToolsClient&) = delete;

  // Sends `method` with `paramsJson` (empty: no params) to `browser`'s agent and returns the
  // message id. Throws std::invalid_argument, sending nothing, for a method name that is empty,
  // longer than 200 bytes or holds other than letters, digits, "." and "_", or params that are
  // not one JSON object. Without a browser `done` fails at once.
  int execute(CefRefPtr<CefBrowser> browser, const std::string& method,
              const std::string& paramsJson, ResultCallback done);
  // Events go to `handler` from now on (empty: to nobody; the observer stays registered).
  void setEventHandler(EventHandler handler);
  // The browser closed: calls still pending fail, the observer is unregistered.
  void browserClosed();

  // CefDevToolsMessageObserver methods (UI thread):
  void OnDevToolsMethodResult(CefRefPtr<CefBrowser> browser, int message_id, bool success,
                              const void* result, size_t result_size) override;
  void OnDevToolsEvent(CefRefPtr<CefBrowser> browser, const CefString& method,
                       const void* params, size_t params_size) override;
  // Pending calls will never be answered: they fail.
  void OnDevToolsAgentDetached(CefRefPtr<CefBrowser> browser) override;

 private:
  // Fails every pending call with `message`.
  void failPending(const std::string& message);
  // UI thread: registers this observer with `browser` unless it is.
  void observe(CefRefPtr<CefBrowser> browser);
  // Takes the callback of `id` out of `pending` (empty when there is none).
  ResultCallback take(int id);

  std::atomic<int> nextId{1};
  std::mutex lock;
  std::map<int, ResultCallback> pending;  // guarded by `lock`
  EventHandler eventHandler;              // guarded by `lock`
  CefRefPtr<CefRegistration> registration;  // UI thread only

  IMPLEMENT_REFCOUNTING(DevToolsClient);
};

// An error dictionary in DevTools' shape, for failures that never reached the agent.
std::string devToolsErrorJson(int code, const std::string& message);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_DEVTOOLSCLIENT_H_
