// Finding text in a page. DevTools has no domain for it, so a script of the page's main world does
// it: the matches are marked with the CSS Custom Highlight API (no change to the page's DOM), the
// active one is selected and scrolled into view, and the script reports the count, the active
// match's ordinal and its rectangle. Its state lives under a symbol of the window, so a new
// document starts afresh.
#include <cmath>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// (text, forward, matchCase, findNext) => {count, ordinal, x, y, width, height} in CSS pixels of
// the viewport. Text inside script, style and invisible elements is not found.
constexpr char kFindScript[] = R"JS(
(function (text, forward, matchCase, findNext) {
  const key = Symbol.for('tavrel.find');
  let s = window[key];
  if (!s) {
    s = {ranges: [], active: -1, text: null, matchCase: false};
    Object.defineProperty(window, key, {value: s});
    const sheet = new CSSStyleSheet();
    sheet.replaceSync('::highlight(tavrel-find){background-color:#ffff00;color:#000}' +
                      '::highlight(tavrel-find-active){background-color:#ff9632;color:#000}');
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }
  if (!findNext || s.text !== text || s.matchCase !== matchCase) {
    s.ranges = [];
    s.text = text;
    s.matchCase = matchCase;
    const root = document.body || document.documentElement;
    if (text && root) {
      const needle = matchCase ? text : text.toLowerCase();
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
        acceptNode(node) {
          const parent = node.parentElement;
          return parent && !/^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE)$/.test(parent.tagName)
              ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT;
        }
      });
      for (let node; (node = walker.nextNode());) {
        const hay = matchCase ? node.data : node.data.toLowerCase();
        for (let i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + needle.length)) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + needle.length);
          const box = range.getBoundingClientRect();
          if (box.width > 0 || box.height > 0)
            s.ranges.push(range);
        }
      }
    }
    s.active = s.ranges.length ? (forward ? 0 : s.ranges.length - 1) : -1;
  } else if (s.ranges.length) {
    s.active = (s.active + (forward ? 1 : -1) + s.ranges.length) % s.ranges.length;
  }
  CSS.highlights.set('tavrel-find', new Highlight(...s.ranges));
  const active = s.ranges[s.active];
  let box = null;
  if (active) {
    CSS.highlights.set('tavrel-find-active', new Highlight(active));
    const element = active.startContainer.parentElement;
    if (element)
      element.scrollIntoView({block: 'center', inline: 'nearest'});
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(active);
    box = active.getBoundingClientRect();
  } else {
    CSS.highlights.delete('tavrel-find-active');
  }
  return {count: s.ranges.length, ordinal: s.active + 1, x: box ? box.left : 0,
          y: box ? box.top : 0, width: box ? box.width : 0, height: box ? box.height : 0};
})
)JS";

constexpr char kStopScript[] = R"JS(
(function (clearSelection) {
  const s = window[Symbol.for('tavrel.find')];
  if (s) {
    s.ranges = [];
    s.active = -1;
    s.text = null;
  }
  if (window.CSS && CSS.highlights) {
    CSS.highlights.delete('tavrel-find');
    CSS.highlights.delete('tavrel-find-active');
  }
  if (clearSelection)
    getSelection().removeAllRanges();
})
)JS";

}  // namespace

void ChromiumPage::find(const std::string& text, bool forward, bool matchCase, bool findNext) {
  if (closed)
    return;
  if (engineDead) {
    host->findResult(0, CefRect(), 0, true);
    return;
  }
  const std::string call = std::string(kFindScript) + "(" +
                           json(text).dump(-1, ' ', false, json::error_handler_t::replace) + "," +
                           (forward ? "true" : "false") + "," + (matchCase ? "true" : "false") +
                           "," + (findNext ? "true" : "false") + ")";
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  sendOnSession(
      "Runtime.evaluate", {{"expression", call}, {"returnByValue", true}},
      [weak, current](const json& result, const std::string& error) {
        json value = json::object();
        if (error.empty() && result.contains("result") && result["result"].contains("value"))
          value = result["result"]["value"];
        else
          VLOG(1) << "chromium engine: find failed: " << (error.empty() ? "exception" : error);
        postUiTask([weak, current, value] {
          auto page = weak.lock();
          if (!page || page->closed || page->generation != current)
            return;
          // CSS pixels of the layout viewport to view coordinates.
          const double zoom = page->zoomFactor;
          auto number = [&value](const char* key) {
            auto it = value.find(key);
            return it != value.end() && it->is_number() ? it->get<double>() : 0.0;
          };
          const CefRect rect(static_cast<int>(std::lround(number("x") * zoom)),
                             static_cast<int>(std::lround(number("y") * zoom)),
                             static_cast<int>(std::lround(number("width") * zoom)),
                             static_cast<int>(std::lround(number("height") * zoom)));
          page->host->findResult(intField(value, "count", 0), rect, intField(value, "ordinal", 0),
                                 true);
        });
      });
}

void ChromiumPage::stopFind(bool clearSelection) {
  if (closed || engineDead)
    return;
  sendOnSession("Runtime.evaluate",
                {{"expression",
                  std::string(kStopScript) + "(" + (clearSelection ? "true" : "false") + ")"}});
}

}  // namespace cefstandin
