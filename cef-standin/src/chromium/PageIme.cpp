// Input-method composition of a chromium page: Input.imeSetComposition shows the composition in the
// focused element (Chromium underlines it and fires compositionstart/update), Input.insertText
// commits text and ends it. UI thread.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// Measures the composition `text` in the focused element, given its caret or selection end inside
// the composition (`selEnd`, UTF-16): {from, to, rects: [[x, y, w, h], ...]}
// in view coordinates, or null. Text fields keep their text out of the DOM, so their characters are
// measured on a hidden copy of the field (same font, padding and border, at the field's place,
// shifted by its scroll); editable elements through a Range over the composed text.
const char kMeasureComposition[] = R"JS(
((selEnd, text) => new Promise((resolve) => {
  const n = text.length;
  // Input reaches the page through the browser process, a script directly: the composition may not
  // be in place yet, so the script looks again on the next frames for a while.
  let tries = 0;
  const attempt = () => {
    const found = measure();
    if (found || ++tries > 30) resolve(found);
    else setTimeout(attempt, 16);
  };
  const measure = () => {
  const el = document.activeElement;
  if (!el) return null;
  const rects = [];
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) {
    const from = Math.max(0, el.selectionEnd - selEnd);
    if (el.value.substr(from, n) !== text) return null;
    const box = el.getBoundingClientRect();
    const cs = getComputedStyle(el);
    const copy = document.createElement('div');
    for (const p of ['font', 'letterSpacing', 'wordSpacing', 'textTransform', 'padding',
                     'borderStyle', 'borderWidth', 'boxSizing', 'lineHeight', 'direction'])
      copy.style[p] = cs[p];
    copy.style.position = 'fixed';
    copy.style.left = box.left + 'px';
    copy.style.top = box.top + 'px';
    copy.style.visibility = 'hidden';
    copy.style.whiteSpace = el instanceof HTMLInputElement ? 'pre' : 'pre-wrap';
    copy.style.width = box.width + 'px';
    copy.style.borderColor = 'transparent';
    copy.appendChild(document.createTextNode(el.value.substring(0, from)));
    const spans = [];
    for (let i = 0; i < n; i++) {
      const s = document.createElement('span');
      s.textContent = el.value.charAt(from + i);
      copy.appendChild(s);
      spans.push(s);
    }
    document.documentElement.appendChild(copy);
    for (const s of spans) {
      const r = s.getBoundingClientRect();
      rects.push([Math.round(r.left - el.scrollLeft), Math.round(r.top - el.scrollTop),
                  Math.round(r.width), Math.round(r.height)]);
    }
    copy.remove();
    return {from, to: from + n, rects};
  }
  const sel = getSelection();
  if (!sel.rangeCount) return null;
  const caret = sel.getRangeAt(0);
  const node = caret.endContainer;
  if (node.nodeType !== Node.TEXT_NODE) return null;
  const from = Math.max(0, caret.endOffset - selEnd);
  if (node.data.substr(from, n) !== text) return null;
  for (let i = 0; i < n && from + i < node.length; i++) {
    const r = document.createRange();
    r.setStart(node, from + i);
    r.setEnd(node, from + i + 1);
    const b = r.getBoundingClientRect();
    rects.push([Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)]);
  }
  return {from, to: from + n, rects};
  };
  attempt();
}))
)JS";

// Offsets go to Chromium as ints; CEF's "none" (UINT32_MAX) and anything past int range as -1.
int offset(uint32_t value) {
  // Values up to INT32_MAX pass through unchanged, so 7 stays 7. 2147483648 and above become -1,
  // and each caller then either clamps that to 0 or leaves the field out.
  return value > INT32_MAX ? -1 : static_cast<int>(value);
}

}  // namespace

// Empty text is routed to cancellation. Otherwise it sends the composition with its selection and,
// when usable, its replacement range. It then records the text and starts measuring where the
// composed characters are drawn.
void ChromiumPage::imeSetComposition(const std::string& text,
                                     uint32_t selectionFrom,
                                     uint32_t selectionTo,
                                     bool hasReplacement,
                                     uint32_t replacementFrom,
                                     uint32_t replacementTo) {
  // An empty composition ends any open one rather than being sent as text. imeCancelComposition
  // does nothing when no composition is recorded.
  if (text.empty()) {
    imeCancelComposition();
    return;
  }
  // Chromium gets no negative selection. CEF's "none" (UINT32_MAX) becomes -1 in offset and then 0
  // here, so the caret lands at the start of the composition.
  json params = {{"text", text},
                 {"selectionStart", std::max(0, offset(selectionFrom))},
                 {"selectionEnd", std::max(0, offset(selectionTo))}};
  // The replacement range is sent only when both ends fit in an int. A half-valid range is dropped
  // entirely rather than sent with -1.
  if (hasReplacement && offset(replacementFrom) >= 0 && offset(replacementTo) >= 0) {
    params["replacementStart"] = offset(replacementFrom);
    params["replacementEnd"] = offset(replacementTo);
  }
  // Recorded so imeFinishComposingText has text to commit, and so it and imeCancelComposition can
  // tell whether a composition is open.
  compositionText = text;
  sendOnSession("Input.imeSetComposition", params);
  // The same clamped selection end serves as the caret position inside the composition. For text
  // "abc" with selectionTo 3 and the field's caret at 10, the script checks the field's characters
  // 7 to 9 against "abc".
  measureComposition(std::max(0, offset(selectionTo)), text);
}

// awaitPromise is needed because the script resolves only after up to 31 attempts spaced 16 ms
// apart. returnByValue brings the object back as plain JSON, not as a remote object reference.
void ChromiumPage::measureComposition(int selectionEnd, const std::string& text) {
  // The script is an arrow-function expression, so appending "(end,text)" calls it. Dumping the
  // text through json yields a quoted, escaped literal that is also valid JavaScript: a"b becomes
  // "a\"b".
  const std::string expression = std::string(kMeasureComposition) + "(" +
                                 std::to_string(selectionEnd) + "," + json(text).dump() + ")";
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  // The captured generation lets a measurement that arrives after the page switched targets be
  // dropped instead of reported.
  const uint64_t current = generation;
  sendOnSession(
      "Runtime.evaluate",
      {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
      [weak, current](const json& result, const std::string& error) {
        // A protocol error, or a reply with no value such as a thrown script, is only logged at
        // verbose level. The host hears nothing.
        if (!error.empty() || !result.contains("result") || !result["result"].contains("value")) {
          VLOG(1) << "chromium engine: composition not measured: " << error
                  << result.dump().substr(0, 300);
          return;
        }
        const json value = result["result"]["value"];
        // The script resolves null when the composition never showed up in the focused element
        // within its retries.
        if (!value.is_object() || !value.contains("rects") || !value["rects"].is_array()) {
          VLOG(1) << "chromium engine: no composition to measure";
          return;
        }
        std::vector<CefRect> bounds;
        // Malformed entries are skipped one by one, so bounds may hold fewer rectangles than the
        // composition has characters.
        for (const json& r : value["rects"]) {
          if (r.is_array() && r.size() == 4 && r[0].is_number() && r[1].is_number() &&
              r[2].is_number() && r[3].is_number())
            bounds.emplace_back(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
        }
        const uint32_t from = value.value("from", 0u);
        const uint32_t to = value.value("to", 0u);
        // Page fields are read only inside the posted task, after checking that the page still
        // exists, is the same target, is open and has a host.
        postUiTask([weak, current, from, to, bounds] {
          auto page = weak.lock();
          if (page && page->generation == current && !page->closed && page->host)
            page->host->imeCompositionRangeChanged(from, to, bounds);
        });
      });
}

// The stored composition is cleared first, so a later finish or cancel has nothing left to act on.
void ChromiumPage::imeCommitText(const std::string& text) {
  compositionText.clear();
  sendOnSession("Input.insertText", {{"text", text}});
}

// The boolean argument is ignored. Swapping empties compositionText before the send, so the same
// text is never committed twice.
void ChromiumPage::imeFinishComposingText(bool) {
  if (compositionText.empty())
    return;
  std::string text;
  text.swap(compositionText);
  sendOnSession("Input.insertText", {{"text", text}});
}

// An empty composition with a zero selection removes the composed text from the element.
void ChromiumPage::imeCancelComposition() {
  if (compositionText.empty())
    return;
  compositionText.clear();
  sendOnSession("Input.imeSetComposition",
                {{"text", ""}, {"selectionStart", 0}, {"selectionEnd", 0}});
}

}  // namespace cefstandin
