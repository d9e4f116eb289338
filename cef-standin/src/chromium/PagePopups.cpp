// Windows a page opens (window.open, target=_blank links): the opener's browser asks its client,
// and a browser that takes the window adopts the target Chromium made for it, so the popup keeps
// its window.opener; a window nobody takes is closed.
#include <memory>
#include <string>

#include "chromium/ChromiumPage.h"
#include "chromium/ChromiumView.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

constexpr size_t kMaxWindowsOpening = 8;

// "width=300" from window.open's features into `value`; false when `feature` is another one.
bool readFeature(const std::string& feature, const char* name, int& set, int& value) {
  const std::string prefix = std::string(name) + "=";
  if (feature.rfind(prefix, 0) != 0)
    return false;
  try {
    value = std::stoi(feature.substr(prefix.size()));
    set = 1;
  } catch (const std::exception&) {
  }
  return true;
}

}  // namespace

void ChromiumPage::windowOpening(const json& params) {
  if (windowsOpening.size() >= kMaxWindowsOpening)
    windowsOpening.erase(windowsOpening.begin());
  windowsOpening.push_back(params);
}

void ChromiumPage::popupCreated(const json& info) {
  const std::string popupTarget = stringField(info, "targetId");
  ViewHost::PopupRequest request;
  request.targetUrl = stringField(info, "url");
  request.disposition = CEF_WOD_NEW_FOREGROUND_TAB;
  // What the page asked for comes with Page.windowOpen, usually just before the target.
  if (!windowsOpening.empty()) {
    const json opening = windowsOpening.front();
    windowsOpening.erase(windowsOpening.begin());
    const std::string asked = stringField(opening, "url");
    if (!asked.empty())
      request.targetUrl = asked;
    request.targetFrameName = stringField(opening, "windowName");
    request.userGesture = opening.value("userGesture", false);
    const json features = opening.value("windowFeatures", json::array());
    for (const json& feature : features) {
      if (!feature.is_string())
        continue;
      const std::string text = feature.get<std::string>();
      CefPopupFeatures& f = request.features;
      if (readFeature(text, "left", f.xSet, f.x) || readFeature(text, "x", f.xSet, f.x) ||
          readFeature(text, "top", f.ySet, f.y) || readFeature(text, "y", f.ySet, f.y) ||
          readFeature(text, "width", f.widthSet, f.width) ||
          readFeature(text, "height", f.heightSet, f.height)) {
        f.isPopup = 1;
      }
    }
    if (request.features.isPopup)
      request.disposition = CEF_WOD_NEW_POPUP;
  }
  std::shared_ptr<DevToolsConnection> connection = context->connection;
  bool taken = false;
  if (host && !closed) {
    std::shared_ptr<const EngineContext> shared = context;
    const std::string url = request.targetUrl;
    taken = host->popupRequested(request, [shared, popupTarget, url](ViewHost& popupHost) {
      auto page = std::make_shared<ChromiumPage>(popupHost, shared);
      page->adopt(popupTarget, url);
      return std::unique_ptr<EngineView>(new ChromiumView(page));
    });
  }
  if (!taken) {
    VLOG(1) << "chromium engine: popup page " << popupTarget << " closed";
    connection->send("Target.closeTarget", {{"targetId", popupTarget}});
  }
}

void ChromiumPage::adopt(const std::string& target, const std::string& popupUrl) {
  adoptedTarget = target;
  start();
  if (!popupUrl.empty() && popupUrl != "about:blank")
    navigate(popupUrl);
}

}  // namespace cefstandin
