// A browser's DevTools client side, its zoom and finding text: method calls go to the page's
// agent in the engine, results and events to the observers the client registered; find results
// to the client's find handler.
#include <cmath>
#include <vector>

#include "LogText.h"
#include "Runtime.h"
#include "browser/BrowserImpl.h"
#include "browser/DevToolsMessage.h"
#include "include/base/cef_logging.h"
#include "include/cef_task.h"

namespace cefstandin {

namespace {

// Keeps an observer registered until the client drops it; the removal is a UI task, so the
// registration may go on any thread.
class ObserverRegistration : public CefRegistration {
 public:
  // Holding a reference keeps the browser alive until the removal task has run.
  ObserverRegistration(CefRefPtr<BrowserImpl> browser, uint64_t token)
      : browser(browser), token(token) {}
  // The last release may happen on any thread, while `devToolsObservers` is used on the UI thread,
  // so the removal is posted there. If the runtime is not running, postUiTask drops the task and
  // the entry stays.
  ~ObserverRegistration() override {
    CefRefPtr<BrowserImpl> owner = browser;
    const uint64_t id = token;
    postUiTask([owner, id] { owner->removeDevToolsObserver(id); });
  }

  ObserverRegistration(const ObserverRegistration&) = delete;
  ObserverRegistration& operator=(const ObserverRegistration&) = delete;

 private:
  const CefRefPtr<BrowserImpl> browser;
  const uint64_t token;

  IMPLEMENT_REFCOUNTING(ObserverRegistration);
};

// The observers registered now: an observer may register or drop another while it is called.
std::vector<CefRefPtr<CefDevToolsMessageObserver>> snapshot(
    const std::map<uint64_t, CefRefPtr<CefDevToolsMessageObserver>>& observers) {
  // Tokens only increase, so the map's key order is registration order and observers are called in
  // that order.
  std::vector<CefRefPtr<CefDevToolsMessageObserver>> now;
  for (const auto& entry : observers)
    now.push_back(entry.second);
  return now;
}

}  // namespace

bool BrowserImpl::SendDevToolsMessage(const void* message, size_t message_size) {
  // Works only on the UI thread while the browser is open and has a view. The message is
  // `message_size` bytes of JSON text, not null-terminated.
  if (!CefCurrentlyOn(TID_UI) || closed || !view || !message)
    return false;
  const std::string text(static_cast<const char*>(message), message_size);
  DevToolsCall call;
  std::string error;
  // An unreadable call is dropped with false, and observers get no result for it.
  if (!readDevToolsCall(text, call, error)) {
    LOG(WARNING) << "DevTools message dropped: " << error;
    return false;
  }
  // The first accepted call marks the agent attached, and observers hear of it once, until
  // devToolsDetached resets the flag.
  if (!devToolsAttached) {
    devToolsAttached = true;
    const std::vector<CefRefPtr<CefDevToolsMessageObserver>> observers =
        snapshot(devToolsObservers);
    for (auto& observer : observers)
      observer->OnDevToolsAgentAttached(this);
  }
  // When the view rejects the call, observers still get a failed result under the same id,
  // carrying a -32601 error.
  if (!view->devToolsCall(call.id, call.method, call.paramsJson))
    devToolsResult(call.id, false, devToolsMethodNotFound(call.method));
  return true;
}

CefRefPtr<CefRegistration> BrowserImpl::AddDevToolsMessageObserver(
    CefRefPtr<CefDevToolsMessageObserver> observer) {
  if (!observer || !CefCurrentlyOn(TID_UI) || closed)
    return nullptr;
  // Each registration gets its own key, so the same observer added twice is kept twice.
  const uint64_t token = nextObserverToken++;
  devToolsObservers[token] = observer;
  return new ObserverRegistration(this, token);
}

void BrowserImpl::removeDevToolsObserver(uint64_t token) {
  devToolsObservers.erase(token);
}

// Each observer is offered the whole message first. Only when OnDevToolsMessage returns false does
// it get the split result.
void BrowserImpl::devToolsResult(int id, bool success, const std::string& json) {
  const std::vector<CefRefPtr<CefDevToolsMessageObserver>> observers =
      snapshot(devToolsObservers);
  if (observers.empty())
    return;
  const std::string whole = devToolsResultMessage(id, success, json);
  for (auto& observer : observers) {
    if (!observer->OnDevToolsMessage(this, whole.data(), whole.size()))
      observer->OnDevToolsMethodResult(this, id, success, json.data(), json.size());
  }
}

void BrowserImpl::devToolsEvent(const std::string& method, const std::string& paramsJson) {
  const std::vector<CefRefPtr<CefDevToolsMessageObserver>> observers =
      snapshot(devToolsObservers);
  if (observers.empty())
    return;
  const std::string whole = devToolsEventMessage(method, paramsJson);
  const CefString name(method);
  for (auto& observer : observers) {
    if (!observer->OnDevToolsMessage(this, whole.data(), whole.size()))
      observer->OnDevToolsEvent(this, name, paramsJson.data(), paramsJson.size());
  }
}

// Only sends a detach after an attach. Clearing the flag makes the next SendDevToolsMessage report
// attach again.
void BrowserImpl::devToolsDetached() {
  if (!devToolsAttached)
    return;
  devToolsAttached = false;
  const std::vector<CefRefPtr<CefDevToolsMessageObserver>> observers =
      snapshot(devToolsObservers);
  for (auto& observer : observers)
    observer->OnDevToolsAgentDetached(this);
}

// A non-finite level is refused before anything is stored.
void BrowserImpl::SetZoomLevel(double level) {
  if (!std::isfinite(level)) {
    LOG(WARNING) << "SetZoomLevel: level " << level << " ignored";
    return;
  }
  zoomLevel = level;
  // The factor is 1.2 raised to the level: 0 gives 1.0, 1 gives 1.2, 2 gives 1.44, and -1 gives
  // about 0.833.
  const double factor = std::pow(1.2, level);
  postToView([factor](EngineView& page) { page.setZoomFactor(factor); });
}

void BrowserImpl::Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) {
  // Each Find gets the next identifier on the calling thread. The task records it when it runs, so
  // findResult reports the request the view last started.
  const int identifier = ++findRequests;
  const std::string text = searchText.ToString();
  CefRefPtr<BrowserImpl> self(this);
  // `self` keeps the browser alive until the queued task has run.
  postToView([self, identifier, text, forward, matchCase, findNext](EngineView& page) {
    self->findIdentifier = identifier;
    page.find(text, forward, matchCase, findNext, *self);
  });
}

void BrowserImpl::StopFinding(bool clearSelection) {
  postToView([clearSelection](EngineView& page) { page.stopFind(clearSelection); });
}

void BrowserImpl::findResult(int count, const CefRect& activeRect, int activeOrdinal,
                             bool finalUpdate) {
  // Results carry `findIdentifier` from the latest Find whose task reached the view. Without a
  // client or find handler, they are dropped.
  CefRefPtr<CefClient> c = client();
  if (CefRefPtr<CefFindHandler> handler = c ? c->GetFindHandler() : nullptr)
    handler->OnFindResult(this, findIdentifier, count, activeRect, activeOrdinal, finalUpdate);
}

// Error object with code -32601; the method name goes into its message through jsonQuoted.
std::string devToolsMethodNotFound(const std::string& method) {
  return "{\"code\":-32601,\"message\":" + jsonQuoted("'" + method + "' wasn't found") + "}";
}

}  // namespace cefstandin
