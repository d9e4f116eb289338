// A page's history, stopping and scripts, and what it shows about itself: its address and title
// (from commits and target info changes) and its cursor (from the cursor reporter's binding).
// Every method runs on the UI thread.
#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/PageReporter.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

void ChromiumPage::refreshHistory(int retries) {
  ++historyRequests;
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  sendOnSession("Page.getNavigationHistory", json::object(),
                [weak, retries, current](const json& result, const std::string& error) {
                  // While a new document takes over, Chromium answers "Not attached to an active
                  // page"; asked again, it answers once the document is in place.
                  if (!error.empty())
                    VLOG(1) << "chromium engine: navigation history: " << error;
                  postUiTask([weak, result, retries, current, failed = !error.empty()] {
                    auto page = weak.lock();
                    // An answer about a target the page has since replaced is stale.
                    if (page && page->generation == current)
                      page->historyAnswered(result, failed ? retries : -1);
                  });
                });
}

void ChromiumPage::historyAnswered(const json& history, int retriesLeft) {
  if (historyRequests > 0)
    --historyRequests;
  if (closed)
    return;
  if (retriesLeft > 0) {
    refreshHistory(retriesLeft - 1);
    return;
  }
  auto entries = history.find("entries");
  if (entries != history.end() && entries->is_array()) {
    historyCount = static_cast<int>(entries->size());
    historyIndex = intField(history, "currentIndex", historyIndex);
    // The first answer follows the first commit of the browser's own: what lies before it is the
    // target's initial blank page.
    if (historyFloor < 0)
      historyFloor = historyIndex;
  }
  if (historyRequests == 0 && stopAfterHistory) {
    stopAfterHistory = false;
    setLoading(false);
  }
}

void ChromiumPage::goBack() {
  walkHistory(-1);
}

void ChromiumPage::goForward() {
  walkHistory(1);
}

void ChromiumPage::walkHistory(int offset) {
  // Asked afresh, so a history that changed since the last answer is walked as it is now.
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  sendOnSession(
      "Page.getNavigationHistory", json::object(),
      [weak, offset, current](const json& result, const std::string& error) {
        if (!error.empty()) {
          LOG(WARNING) << "chromium engine: navigation history: " << error;
          return;
        }
        postUiTask([weak, offset, result, current] {
          auto page = weak.lock();
          if (!page || page->closed || page->generation != current)
            return;
          auto entries = result.find("entries");
          if (entries == result.end() || !entries->is_array())
            return;
          const int target = intField(result, "currentIndex", -1) + offset;
          const int floor = page->historyFloor < 0 ? 0 : page->historyFloor;
          if (target < floor || target >= static_cast<int>(entries->size()))
            return;  // nothing to walk to
          page->transition = static_cast<cef_transition_type_t>(TT_EXPLICIT | TT_FORWARD_BACK_FLAG);
          page->sendOnSession("Page.navigateToHistoryEntry",
                              {{"entryId", intField((*entries)[target], "id", 0)}});
        });
      });
}

void ChromiumPage::stopLoad() {
  sendOnSession("Page.stopLoading", json::object());
}

void ChromiumPage::executeJavaScript(const std::string& code,
                                     const std::string& scriptUrl,
                                     int startLine) {
  // The URL names the script in the page's error reports; the start line has no place in a
  // DevTools evaluation and is dropped.
  (void)startLine;
  std::string expression = code;
  if (!scriptUrl.empty())
    expression += "\n//# sourceURL=" + scriptUrl;
  sendOnSession("Runtime.evaluate", {{"expression", expression}, {"userGesture", true}},
                [](const json& result, const std::string& error) {
                  if (!error.empty())
                    VLOG(1) << "chromium engine: script not run: " << error;
                  else if (result.contains("exceptionDetails"))
                    VLOG(1) << "chromium engine: script failed: "
                            << result["exceptionDetails"].dump().substr(0, 200);
                });
}

void ChromiumPage::reportAddress(const std::string& address) {
  if (closed || address.empty() || address == reportedAddress ||
      startsWith(address, "chrome-error:"))
    return;
  reportedAddress = address;
  host->addressChange(address);
}

void ChromiumPage::reportTitle(const std::string& title) {
  if (closed || title == reportedTitle)
    return;
  reportedTitle = title;
  host->titleChange(title);
}

void ChromiumPage::targetInfoChanged(const json& params) {
  const json info = params.value("targetInfo", json::object());
  // The target's first blank page is not the browser's: nothing is reported before the first
  // commit of its own.
  if (historyFloor < 0 && reportedAddress.empty())
    return;
  reportAddress(stringField(info, "url"));
  if (closed)
    return;
  // The title of an error page is the failed host; a page without a title has its URL as title,
  // as Chromium reports it.
  reportTitle(stringField(info, "title"));
}

void ChromiumPage::cursorReported(const std::string& css) {
  const cef_cursor_type_t type = cursorTypeForCss(css);
  if (closed || type == reportedCursor)
    return;
  reportedCursor = type;
  host->cursorChange(type);
}

}  // namespace cefstandin
