/*
 * Answers one view's DevTools calls with fixed results and hands each answer back through
 * answer(). answer() posts a UI task that holds the agent weakly, so an agent that is destroyed or
 * detached in the meantime drops the answer. pageEvents, set by Page.enable and Page.disable,
 * gates the frameNavigated events that navigated() sends at once. zoomFactor, which the view sets,
 * scales innerWidth.
 */
#include "engine/SyntheticDevTools.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include "Runtime.h"
#include "browser/DevToolsMessage.h"

namespace cefstandin {
namespace synthetic {

namespace {

// The "expression" string of Runtime.evaluate's params, when it has no escapes.
std::string expressionOf(const std::string& paramsJson) {
  // Only a string without quotes or backslashes matches; otherwise the expression is empty, and an
  // empty expression evaluates to undefined.
  static const std::regex kExpression("\"expression\"\\s*:\\s*\"([^\"\\\\]*)\"");
  std::smatch match;
  return std::regex_search(paramsJson, match, kExpression) ? match[1].str() : std::string();
}

}  // namespace

void SyntheticDevTools::call(int id, const std::string& method, const std::string& paramsJson) {
  if (!host)
    return;
  std::string result;
  if (method == "Runtime.evaluate") {
    const std::string expression = expressionOf(paramsJson);
    if (expression == "innerWidth") {
      // An 800-pixel-wide view at zoom factor 1.25 reports 640.
      const long width = std::lround(host->viewRect().width / zoomFactor);
      result = evaluateResult(std::to_string(width));
    } else {
      result = evaluateResult(expression);
    }
  } else if (method == "Page.enable" || method == "Page.disable") {
    pageEvents = method == "Page.enable";
    result = "{}";
  } else if (method == "Page.captureScreenshot") {
    const CefRect view = host->viewRect();
    const CefScreenInfo screen = host->screenInfo();
    const double scale = screen.device_scale_factor > 0 ? screen.device_scale_factor : 1.0;
    // Adding 0.5 rounds the frame size: an 800 x 600 view at scale 1.5 gives 1200 x 900, so
    // 4,320,000 bytes are encoded.
    const size_t width = static_cast<size_t>(view.width * scale + 0.5);
    const size_t height = static_cast<size_t>(view.height * scale + 0.5);
    result = "{\"data\":\"" + screenshotData(width * height * 4) + "\"}";
  } else if (method == "Browser.getVersion") {
    result = "{\"product\":\"tavrel-synthetic\",\"protocolVersion\":\"1.3\"}";
  } else {
    // Unknown methods are also answered through answer(), so the failure arrives in a later task,
    // as a success does.
    answer(id, false, devToolsMethodNotFound(method));
    return;
  }
  answer(id, true, std::move(result));
}

void SyntheticDevTools::answer(int id, bool success, std::string json) {
  std::weak_ptr<SyntheticDevTools> weak = shared_from_this();
  postUiTask([weak, id, success, json = std::move(json)] {
    std::shared_ptr<SyntheticDevTools> agent = weak.lock();
    if (agent && agent->host)
      agent->host->devToolsResult(id, success, json);
  });
}

void SyntheticDevTools::navigated(const std::string& url) {
  if (host && pageEvents)
    host->devToolsEvent("Page.frameNavigated",
                        "{\"frame\":{\"id\":\"main\",\"url\":" + jsonQuoted(url) + "}}");
}

}  // namespace synthetic
}  // namespace cefstandin
