// BrowserClient's controls of the browser as a whole: DevTools access, zoom, finding text.
#include "BrowserClient.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "include/base/cef_logging.h"

namespace tavrel {

// Hands the DevTools client whatever browser currentBrowser() gives at this moment, with the
// method, its JSON parameters and the completion callback; the returned int is the DevTools
// client's own result.
int BrowserClient::executeDevToolsMethod(const std::string& method, const std::string& paramsJson,
                                         DevToolsClient::ResultCallback done) {
  VLOG(1) << "executeDevToolsMethod " << method;
  return devTools->execute(currentBrowser(), method, paramsJson, std::move(done));
}

// The handler is passed on as given, so an empty handler, logged as "off", replaces any earlier
// one.
void BrowserClient::setDevToolsEventHandler(DevToolsClient::EventHandler handler) {
  VLOG(1) << "setDevToolsEventHandler " << (handler ? "on" : "off");
  devTools->setEventHandler(std::move(handler));
}

void BrowserClient::setZoomLevel(double level) {
  // NaN compares false with both bounds, so the isfinite test is what keeps it out; a level of
  // exactly kMinZoomLevel or kMaxZoomLevel is accepted.
  if (!std::isfinite(level) || level < kMinZoomLevel || level > kMaxZoomLevel) {
    throw std::invalid_argument("zoom level must be a number from " +
                                std::to_string(kMinZoomLevel) + " to " +
                                std::to_string(kMaxZoomLevel) + " (0 is 100%)");
  }
  VLOG(1) << "setZoomLevel " << level;
  // The level is stored even when no browser exists yet; only a browser that exists now is told at
  // once.
  zoom = level;
  if (CefRefPtr<CefBrowser> current = currentBrowser())
    current->GetHost()->SetZoomLevel(level);
}

void BrowserClient::find(const CefString& text, bool forward, bool matchCase, bool findNext) {
  // The searched text is page-related data: its length only.
  VLOG(1) << "find (" << text.length() << " characters)";
  // Without a current browser the search is dropped silently, so no OnFindResult follows.
  if (CefRefPtr<CefBrowser> current = currentBrowser())
    current->GetHost()->Find(text, forward, matchCase, findNext);
}

void BrowserClient::stopFinding(bool clearSelection) {
  VLOG(1) << "stopFinding";
  if (CefRefPtr<CefBrowser> current = currentBrowser())
    current->GetHost()->StopFinding(clearSelection);
}

// Results go to the sink unchanged; without a sink they are dropped.
void BrowserClient::OnFindResult(CefRefPtr<CefBrowser>, int identifier, int count,
                                 const CefRect& selectionRect, int activeMatchOrdinal,
                                 bool finalUpdate) {
  if (events)
    events->onFindResult(identifier, count, selectionRect, activeMatchOrdinal, finalUpdate);
}

}  // namespace tavrel
