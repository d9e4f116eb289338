// Dropdowns on the chromium engine. Headless Chromium draws no <select> list into its frames, so
// the engine draws it the way Chromium's own list picker is made: as a page of its own. A script in
// the reporter's isolated world of every document keeps Chromium's (invisible) list from opening
// and tells the engine through a binding when a <select> opens or must close; the engine renders
// the list in a page target sized to the popup (listPageHtml) and paints it as the browser's popup
// widget. Pure data and functions; any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_SELECTREPORTER_H_
#define TAVREL_STANDIN_CHROMIUM_SELECTREPORTER_H_

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "include/internal/cef_types_wrappers.h"

namespace cefstandin {

// The binding (in kReporterWorld) the select script calls with a JSON payload:
//   {"type":"open","items":[{"l":label,"i":optionIndex,"d":disabled,"s":selected,"c":inGroup} or
//    {"l":groupLabel,"g":true,"d":disabled}],"x","y","width","height" (the element's box in CSS
//    pixels of the viewport),"fontSize","font","dir","zoom"}
//   {"type":"close"} (scrolled, blurred, page hidden).
extern const char kSelectBinding[];

// The script added to every new document in kReporterWorld. A left press on a dropdown (a
// <select>, not multiple, size <= 1, not disabled) or F4 / Alt+Down / Alt+Up / Space on a focused
// one opens it (while the list is open the engine keeps presses and keys from the page); the page's
// own handlers still see the press.
// It defines, in its world, __tavrelSelectChoose(index) (sets the open select's value and fires
// "input" and "change" as a person's choice does, when the value changes) and
// __tavrelSelectClosed() (the engine closed the list unchosen).
const std::string& selectReporterScript();

// What the select script reported when a dropdown opened.
struct SelectOpening {
  nlohmann::json items = nlohmann::json::array();
  double x = 0, y = 0, width = 0, height = 0;  // CSS pixels of the viewport
  double fontSize = 13;
  double zoom = 1;
  std::string font;
  bool rightToLeft = false;
};

// Reads an "open" payload; false when it is not one (or unusable: no items).
bool parseSelectOpening(const std::string& payload, SelectOpening& opening);

// The rows a list shows at most before it scrolls.
constexpr int kMaxVisibleRows = 20;

// Row height of the list in view pixels for a font size (CSS pixels, times the zoom).
int listRowHeight(double fontSize, double zoom);

// Where the list goes in a view of viewWidth x viewHeight (view coordinates): as wide as the
// element (at least 40), up to kMaxVisibleRows rows, below the element, or above it when there is
// no room below and room above; otherwise on the side with more room, cut to it; moved left to stay
// inside the view.
CefRect placeList(const SelectOpening& opening, int viewWidth, int viewHeight);

// The list page: a data: URL of a document that shows the items, highlights the selected one and
// follows mouse and keys (Up, Down, Home, End, PageUp, PageDown, Enter, Tab, Escape, typed letters),
// and reports through its title: "tavrel-list:ready:<n>", "tavrel-list:choose:<optionIndex>:<n>",
// "tavrel-list:cancel:<n>" (n counts the reports, so every one is a new title).
std::string listPageUrl(const SelectOpening& opening, int rowHeight);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_SELECTREPORTER_H_
