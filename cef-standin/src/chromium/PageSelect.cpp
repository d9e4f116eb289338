// Dropdowns of a chromium page: the select script's reports open and close the list
// (SelectPopup), and while it is open the page's input goes to it. Everything on the UI thread.
//
// While a list is open: mouse moves, presses and wheels inside its rectangle and every key event go
// to the list; a press outside closes it unchosen and is spent (its release too), a wheel outside
// closes it and scrolls the page as usual; losing the focus, a navigation, a reload or the page's
// own close closes it. A choice runs the script's __tavrelSelectChoose in its world, which sets the
// value and fires input and change.
#include "chromium/ChromiumPage.h"
#include "chromium/SelectReporter.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

void ChromiumPage::selectReported(const std::string& payload, int contextId) {
  VLOG(1) << "chromium engine: select script: " << payload.substr(0, 80);
  SelectOpening opening;
  if (!parseSelectOpening(payload, opening)) {
    // "close" or anything unreadable: the page no longer wants a list.
    closeSelectPopup(false);
    return;
  }
  closeSelectPopup(false);
  if (closed || engineDead)
    return;
  selectContext = contextId;
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  selectPopup = std::make_shared<SelectPopup>(
      *host, context, opening, viewWidth, viewHeight, [weak](int optionIndex) {
        if (auto page = weak.lock())
          page->selectPopupFinished(optionIndex);
      });
  selectPopup->open();
}

void ChromiumPage::selectPopupFinished(int optionIndex) {
  selectPopup.reset();
  if (closed || selectContext == 0)
    return;
  const std::string call = optionIndex >= 0
                               ? "globalThis.__tavrelSelectChoose && __tavrelSelectChoose(" +
                                     std::to_string(optionIndex) + ")"
                               : "globalThis.__tavrelSelectClosed && __tavrelSelectClosed()";
  VLOG(1) << "chromium engine: dropdown closed, option " << optionIndex;
  sendOnSession("Runtime.evaluate", {{"expression", call}, {"contextId", selectContext}},
                [](const json& result, const std::string& error) {
                  if (!error.empty() || result.contains("exceptionDetails"))
                    LOG(WARNING) << "chromium engine: the dropdown's choice failed: " << error
                                 << result.dump().substr(0, 300);
                });
}

void ChromiumPage::closeSelectPopup(bool tellPage) {
  if (!selectPopup)
    return;
  std::shared_ptr<SelectPopup> popup;
  popup.swap(selectPopup);
  popup->close();
  if (tellPage && !closed && selectContext != 0) {
    sendOnSession("Runtime.evaluate",
                  {{"expression", "globalThis.__tavrelSelectClosed && __tavrelSelectClosed()"},
                   {"contextId", selectContext}});
  }
}

bool ChromiumPage::selectMouseMove(int x, int y, uint32_t modifiers) {
  if (!selectPopup || !selectPopup->contains(x, y))
    return false;
  selectPopup->mouseMove(x, y, modifiers);
  return true;
}

bool ChromiumPage::selectMouseClick(int x,
                                    int y,
                                    uint32_t modifiers,
                                    cef_mouse_button_type_t button,
                                    bool mouseUp,
                                    int clickCount) {
  if (mouseUp && swallowRelease) {
    swallowRelease = false;
    return true;
  }
  if (!selectPopup)
    return false;
  if (selectPopup->contains(x, y)) {
    selectPopup->mouseClick(x, y, modifiers, button, mouseUp, clickCount);
    return true;
  }
  if (mouseUp)
    return false;
  closeSelectPopup(true);
  swallowRelease = true;
  return true;
}

bool ChromiumPage::selectMouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
  if (!selectPopup)
    return false;
  if (selectPopup->contains(x, y)) {
    selectPopup->mouseWheel(x, y, modifiers, deltaX, deltaY);
    return true;
  }
  closeSelectPopup(true);
  return false;
}

bool ChromiumPage::selectKeyEvent(const CefKeyEvent& event) {
  if (!selectPopup)
    return false;
  selectPopup->keyEvent(event);
  return true;
}

}  // namespace cefstandin
