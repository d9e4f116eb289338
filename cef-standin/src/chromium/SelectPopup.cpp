/*
 * Shows a dropdown's options as a separate ChromiumPage painted into the owner's popup. open shows
 * and sizes the popup, then starts the list page. Input arrives in view coordinates and is shifted
 * into the list's, but only after the page's title reports ready; keys meanwhile wait in a queue.
 * A choose or cancel title leads through a posted task to finish, which closes everything and
 * hands the option index, or -1, to closedByList. close can run at any point and more than once,
 * and detaches from the owner.
 */
#include "chromium/SelectPopup.h"

#include <cstdlib>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

SelectPopup::SelectPopup(ViewHost& owner,
                         std::shared_ptr<const EngineContext> context,
                         const SelectOpening& opening,
                         int viewWidth,
                         int viewHeight,
                         std::function<void(int)> closedByList)
    : owner(&owner),
      context(std::move(context)),
      opening(opening),
      place(placeList(opening, viewWidth, viewHeight)),
      rowHeight(listRowHeight(opening.fontSize, opening.zoom)),
      closedByList(std::move(closedByList)) {}

SelectPopup::~SelectPopup() {
  close();
}

void SelectPopup::open() {
  if (opened || closed)
    return;
  opened = true;
  VLOG(1) << "chromium engine: dropdown opened at " << place.x << "," << place.y << " "
          << place.width << "x" << place.height;
  // popupShow and popupSize call back into the owner, which may close this popup meanwhile, so
  // each is followed by a check.
  owner->popupShow(true);
  if (closed)
    return;
  owner->popupSize(place);
  if (closed)
    return;
  list = std::make_shared<ChromiumPage>(*this, context);
  list->start();
  list->setFocus(true);  // a focused document, so its key handlers get the keys
  list->navigate(listPageUrl(opening, rowHeight));
}

void SelectPopup::close() {
  if (closed)
    return;
  closed = true;
  waitingKeys.clear();
  if (list) {
    list->close();
    list.reset();
  }
  // owner is cleared first, so later paint and screenInfo calls find no host.
  ViewHost* host = owner;
  owner = nullptr;
  if (opened && host)
    host->popupShow(false);
}

bool SelectPopup::contains(int x, int y) const {
  // int64_t sums keep place.x + width from overflowing. The right and bottom edges are outside: x
  // 10 with width 100 takes 10 to 109.
  return x >= place.x && y >= place.y && int64_t{x} < int64_t{place.x} + place.width &&
         int64_t{y} < int64_t{place.y} + place.height;
}

void SelectPopup::mouseMove(int x, int y, uint32_t modifiers) {
  if (list && ready)
    list->mouseMove(x - place.x, y - place.y, modifiers, false);
}

void SelectPopup::mouseClick(int x,
                             int y,
                             uint32_t modifiers,
                             cef_mouse_button_type_t button,
                             bool mouseUp,
                             int clickCount) {
  if (list && ready)
    list->mouseClick(x - place.x, y - place.y, modifiers, button, mouseUp, clickCount);
}

void SelectPopup::mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
  if (list && ready)
    list->mouseWheel(x - place.x, y - place.y, modifiers, deltaX, deltaY);
}

void SelectPopup::keyEvent(const CefKeyEvent& event) {
  if (!list)
    return;
  if (!ready) {
    // At most 64 keys wait; later ones before ready are dropped.
    if (waitingKeys.size() < 64)
      waitingKeys.push_back(event);
    return;
  }
  list->keyEvent(event);
}

CefRect SelectPopup::viewRect() {
  return CefRect(0, 0, place.width, place.height);
}

CefScreenInfo SelectPopup::screenInfo() {
  return owner ? owner->screenInfo() : CefScreenInfo();
}

void SelectPopup::paint(const void* bgra, int width, int height) {
  if (owner)
    owner->paintPopup(bgra, width, height);
}

void SelectPopup::titleChange(const std::string& title) {
  // "tavrel-list:<what>[:<option>]:<n>"
  static const char kPrefix[] = "tavrel-list:";
  if (closed || !startsWith(title, kPrefix))
    return;
  // sizeof counts the terminating null, hence the minus one.
  const std::string report = title.substr(sizeof(kPrefix) - 1);
  if (startsWith(report, "ready:")) {
    if (ready)
      return;
    ready = true;
    std::vector<CefKeyEvent> keys;
    keys.swap(waitingKeys);
    for (const CefKeyEvent& key : keys) {
      if (list)
        list->keyEvent(key);
    }
    return;
  }
  int option = -1;
  if (startsWith(report, "choose:"))
    option = std::atoi(report.c_str() + 7);
  else if (!startsWith(report, "cancel:"))
    return;
  // Not from inside the list page's own callback: finishing closes that page.
  std::weak_ptr<SelectPopup> weak = shared_from_this();
  postUiTask([weak, option] {
    if (auto popup = weak.lock())
      popup->finish(option);
  });
}

void SelectPopup::finish(int optionIndex) {
  if (closed)
    return;
  // keep holds this alive through close and the callback, which may drop the owner's last
  // reference.
  std::shared_ptr<SelectPopup> keep = shared_from_this();
  close();
  if (closedByList)
    closedByList(optionIndex);
}

}  // namespace cefstandin
