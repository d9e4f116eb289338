// The application's scheme handler factories and the loads they answer: each request runs on one
// of a bounded set of resource threads (never the UI thread, so a slow handler blocks no page; a
// request arriving while every thread serves a slow handler waits for one, up to a bound),
// through Open, GetResponseHeaders and Read in pieces; what the engine does with the
// pieces is its own (the synthetic engine hashes them, the chromium engine fulfils the request).
#ifndef TAVREL_STANDIN_RESOURCE_RESOURCELOADS_H_
#define TAVREL_STANDIN_RESOURCE_RESOURCELOADS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_scheme.h"

namespace cefstandin {
namespace resources {

// The most resource threads the runtime runs at once.
constexpr size_t kMaxLoadThreads = 24;
// The most loads waiting for a resource thread; one more fails at once with
// ERR_INSUFFICIENT_RESOURCES (logged at the first refusal and at every doubling).
constexpr size_t kMaxQueuedLoads = 1024;

// The registered (scheme, domain) pairs; an empty domain matches every host. Any thread.
std::vector<std::pair<std::string, std::string>> registeredPatterns();
// The factory for `url` (the exact domain first, then the scheme's catch-all), or null; `scheme`
// receives the URL's scheme.
CefRefPtr<CefSchemeHandlerFactory> factoryFor(const std::string& url, std::string& scheme);
// Counts registrations: a page compares it to see whether its interception is current.
uint64_t registryGeneration();
// Forgets every factory (CefShutdown).
void clearFactories();
// Cancels the loads still running and waits (at most `timeoutMillis`) for their threads to end, so
// no handler runs on after the runtime (and what its handlers use) is gone (CefShutdown).
void finishLoads(int timeoutMillis);

// What the handler answered before its body.
struct Head {
  int status = 200;
  std::string statusText;
  std::string mimeType;
  std::multimap<std::string, std::string> headers;
  int64_t length = -1;
  std::string redirectUrl;
};

// What a load tells its engine, on the load's resource thread, in this order: head once (unless the
// load failed first), data for each piece (false cancels the load), end once (ERR_NONE, or the
// error: ERR_ABORTED when canceled, ERR_FAILED when the handler failed or declined,
// ERR_INSUFFICIENT_RESOURCES when too many loads wait for a thread).
struct LoadSink {
  std::function<void(const Head&)> head;
  std::function<bool(const char* data, size_t size)> data;
  std::function<void(cef_errorcode_t)> end;
};

// One running request. Thread safety: cancel() from any thread; the rest runs on its thread.
class ResourceLoad {
 public:
  // Starts a resource thread answering `request` with a handler of `factory`. A factory that makes
  // no handler ends the load with ERR_FAILED before any head.
  static std::shared_ptr<ResourceLoad> start(CefRefPtr<CefSchemeHandlerFactory> factory,
                                             const std::string& scheme,
                                             CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefRequest> request,
                                             LoadSink sink,
                                             size_t pieceBytes = 64 * 1024);
  // The handler hears Cancel (once) and the load ends with ERR_ABORTED at its next step.
  void cancel();
  bool canceled() const { return canceledFlag.load(); }

 private:
  ResourceLoad() = default;
  void run(CefRefPtr<CefSchemeHandlerFactory> factory,
           const std::string& scheme,
           CefRefPtr<CefBrowser> browser,
           CefRefPtr<CefFrame> frame,
           CefRefPtr<CefRequest> request,
           size_t pieceBytes);

  LoadSink sink;
  std::atomic<bool> canceledFlag{false};
  std::atomic<bool> cancelTold{false};
  // Set and cleared on the load's thread, read by cancel(): under `handlerLock`.
  std::mutex handlerLock;
  CefRefPtr<CefResourceHandler> handler;
};

}  // namespace resources
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_RESOURCE_RESOURCELOADS_H_
