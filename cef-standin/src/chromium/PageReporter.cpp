/*
 * Builds the reporter script and turns the CSS cursor value it reports into CEF's cursor type. The
 * script runs once per document in the reporter world. It sends the cursor through kCursorBinding
 * and the title through kTitleBinding, each only when the value differs from the last one a
 * binding accepted. cursorTypeForCss then reduces a reported value, url(...) fallbacks included,
 * to one keyword and looks it up.
 */
#include "chromium/PageReporter.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace cefstandin {

const char kReporterWorld[] = "tavrel-reporter";
const char kCursorBinding[] = "__tavrelCursorChanged";
const char kTitleBinding[] = "__tavrelTitleChanged";

const std::string& pageReporterScript() {
  // The window.__tavrelReporter flag keeps a second run in the same world from adding listeners
  // twice. last and lastTitle change only when call finds the binding, so a change made before the
  // binding exists is sent again on the next event. The listeners sit on the document in the
  // capture phase, so they run before the target's own handlers, and they are passive. A text-node
  // target is replaced by its parent element, and a getComputedStyle that throws leaves the cursor
  // at default.
  static const std::string script = std::string(R"JS((() => {
  if (window.__tavrelReporter) return;
  window.__tavrelReporter = true;
  // Looked up when needed: a binding may come to the world after this script.
  const call = (name, value) => {
    const binding = globalThis[name];
    if (typeof binding !== 'function') return false;
    binding(value);
    return true;
  };
  const report = (cursor) => call(')JS") + kCursorBinding + R"JS(', cursor);
  let lastTitle = null;
  const reportTitle = () => {
    const title = document.title;
    if (title !== lastTitle && call(')JS" + kTitleBinding + R"JS(', title)) lastTitle = title;
  };
  const watchTitle = () => {
    reportTitle();
    // A title element added, replaced or rewritten: the head's children and the title's text.
    const observer = new MutationObserver(reportTitle);
    const root = document.head || document.documentElement;
    if (root) observer.observe(root, {childList: true, subtree: true, characterData: true});
  };
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', watchTitle, {once: true});
  else
    watchTitle();
  const editable = (el) => {
    if (!el) return false;
    if (el.isContentEditable) return true;
    const tag = el.tagName;
    if (tag === 'TEXTAREA') return !el.disabled;
    if (tag !== 'INPUT' || el.disabled) return false;
    const type = (el.getAttribute('type') || 'text').toLowerCase();
    return ['text', 'search', 'email', 'url', 'password', 'tel', 'number', 'date', 'time',
            'datetime-local', 'month', 'week'].includes(type);
  };
  let last = '';
  const update = (event) => {
    // Only the pointer moves: events a page dispatches itself do not move it, and a page firing
    // them in a loop must not flood the host with cursor changes.
    if (!event.isTrusted) return;
    let el = event.target;
    if (el && el.nodeType !== 1) el = el.parentElement;
    let cursor = 'default';
    try {
      cursor = el ? getComputedStyle(el).cursor : 'default';
    } catch (e) {}
    if (!cursor || cursor === 'auto') {
      if (editable(el)) cursor = 'text';
      else if (el && el.closest && el.closest('a[href], area[href]')) cursor = 'pointer';
      else cursor = 'default';
    }
    if (cursor !== last) {
      try {
        if (report(cursor)) last = cursor;
      } catch (e) {}
    }
  };
  for (const type of ['mousemove', 'mouseover', 'mousedown', 'mouseup'])
    document.addEventListener(type, update, {capture: true, passive: true});
})();)JS";
  return script;
}

cef_cursor_type_t cursorTypeForCss(const std::string& css) {
  static const std::map<std::string, cef_cursor_type_t> types = {
      {"auto", CT_POINTER},
      {"default", CT_POINTER},
      {"pointer", CT_HAND},
      {"text", CT_IBEAM},
      {"vertical-text", CT_VERTICALTEXT},
      {"crosshair", CT_CROSS},
      {"wait", CT_WAIT},
      {"progress", CT_PROGRESS},
      {"help", CT_HELP},
      {"move", CT_MOVE},
      {"all-scroll", CT_MOVE},
      {"not-allowed", CT_NOTALLOWED},
      {"no-drop", CT_NODROP},
      {"none", CT_NONE},
      {"copy", CT_COPY},
      {"alias", CT_ALIAS},
      {"cell", CT_CELL},
      {"context-menu", CT_CONTEXTMENU},
      {"zoom-in", CT_ZOOMIN},
      {"zoom-out", CT_ZOOMOUT},
      {"grab", CT_GRAB},
      {"grabbing", CT_GRABBING},
      {"col-resize", CT_COLUMNRESIZE},
      {"row-resize", CT_ROWRESIZE},
      {"n-resize", CT_NORTHRESIZE},
      {"e-resize", CT_EASTRESIZE},
      {"s-resize", CT_SOUTHRESIZE},
      {"w-resize", CT_WESTRESIZE},
      {"ne-resize", CT_NORTHEASTRESIZE},
      {"nw-resize", CT_NORTHWESTRESIZE},
      {"se-resize", CT_SOUTHEASTRESIZE},
      {"sw-resize", CT_SOUTHWESTRESIZE},
      {"ew-resize", CT_EASTWESTRESIZE},
      {"ns-resize", CT_NORTHSOUTHRESIZE},
      {"nesw-resize", CT_NORTHEASTSOUTHWESTRESIZE},
      {"nwse-resize", CT_NORTHWESTSOUTHEASTRESIZE},
  };
  // "url(a.png) 2 3, url(b.cur), pointer": the keyword is what follows the last comma outside
  // parentheses (a URL may hold commas).
  size_t start = 0;
  // depth counts open parentheses, so a comma inside url(...) does not start a new entry, and a
  // stray ')' at depth 0 is ignored. For "url(a,b.cur) 2 3, Pointer" the last top-level comma is
  // the one before " Pointer", so start points just past it.
  int depth = 0;
  for (size_t i = 0; i < css.size(); ++i) {
    if (css[i] == '(')
      ++depth;
    else if (css[i] == ')' && depth > 0)
      --depth;
    else if (css[i] == ',' && depth == 0)
      start = i + 1;
  }
  std::string keyword;
  // Every whitespace character is dropped, not only those at the ends, and letters are lowered: "
  // Pointer" becomes "pointer", which maps to CT_HAND.
  for (size_t i = start; i < css.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(css[i]);
    if (!std::isspace(c))
      keyword.push_back(static_cast<char>(std::tolower(c)));
  }
  auto it = types.find(keyword);
  // An empty keyword, as after a trailing comma or for an empty value, is not in the table and
  // gives CT_POINTER.
  return it == types.end() ? CT_POINTER : it->second;
}

}  // namespace cefstandin
