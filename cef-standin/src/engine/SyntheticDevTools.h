// The synthetic engine's DevTools agent: a few methods with documented, deterministic answers.
#ifndef TAVREL_STANDIN_ENGINE_SYNTHETICDEVTOOLS_H_
#define TAVREL_STANDIN_ENGINE_SYNTHETICDEVTOOLS_H_

#include <memory>
#include <string>

#include "engine/Engine.h"

namespace cefstandin {
namespace synthetic {

// What the agent of one synthetic view answers (through the host's devToolsResult, in a UI task
// after call() returns, as a real agent answers later):
//   Runtime.evaluate     an "expression" that is an integer or two joined by +, - or * gives
//                        {"result":{"type":"number","value":N,"description":"N"}}; any other
//                        expression {"result":{"type":"undefined"}}, but "innerWidth" gives the
//                        view's width divided by the zoom factor, rounded, as a number
//   Page.enable/disable  {}; while enabled, every navigation, reload or history step sends
//                        Page.frameNavigated {"frame":{"id":"main","url":<url>}}
//   Page.captureScreenshot  {"data":<base64 of width*height*4 bytes>} at the frame's size (view
//                        size times the device scale), byte i being i % 251: large, whole, checkable
//   Browser.getVersion   {"product":"tavrel-synthetic","protocolVersion":"1.3"}
// Every other method fails with DevTools' error for an unknown method.
//
// Thread safety: UI thread only. `host` must outlive the agent or be detached first.
class SyntheticDevTools : public std::enable_shared_from_this<SyntheticDevTools> {
 public:
  explicit SyntheticDevTools(ViewHost& host) : host(&host) {}
  void detach() { host = nullptr; }

  void call(int id, const std::string& method, const std::string& paramsJson);
  // The main frame now shows `url` (after a navigation, reload or history step).
  void navigated(const std::string& url);
  // The browser's zoom factor (1.2 to the power of the zoom level).
  void setZoomFactor(double factor) { zoomFactor = factor; }

 private:
  // Answers in a UI task, unless the view closed meanwhile.
  void answer(int id, bool success, std::string json);

  ViewHost* host;
  bool pageEvents = false;
  double zoomFactor = 1.0;
};

// Finding text (EngineView::find) in a synthetic page searches its URL: the count is the number of
// non-overlapping occurrences (ASCII case folded unless matchCase), a new search activates match 1
// (or the last one searching backwards), findNext steps with wrap-around, and the active match's
// rectangle is (10 * ordinal, 0, 10, 10). One final result per request; an empty text finds none.
int syntheticFindCount(const std::string& haystack, const std::string& needle, bool matchCase);

// Pure: the value of `expression` as Runtime.evaluate's result above, for the tests.
std::string evaluateResult(const std::string& expression);
// Pure: standard base64 of `size` bytes, byte i being i % 251.
std::string screenshotData(size_t size);

}  // namespace synthetic
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_SYNTHETICDEVTOOLS_H_
