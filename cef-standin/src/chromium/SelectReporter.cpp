/*
 * Lets the engine draw a <select> dropdown itself. The reporter script runs in pages and reports
 * an opening. parseSelectOpening turns that report into a SelectOpening. listRowHeight and
 * placeList size the list and place it in the view. listPageUrl builds the list page, which
 * reports back through its title. The only state is the script string, built once; the helpers in
 * the anonymous namespace bound numbers and make text safe to put into that page.
 */
#include "chromium/SelectReporter.h"

#include <algorithm>
#include <cmath>

#include "chromium/JsonFields.h"

namespace cefstandin {

// The reporter script calls this global name, and the name is spliced into the script text below,
// so the script and the engine's binding stay in step only while both use this constant.
const char kSelectBinding[] = "__tavrelSelectPopup";

const std::string& selectReporterScript() {
  // Built once, on the first call, as a function-local static. The script looks the binding up at
  // every send, so a report made while no binding function exists is dropped. The window flag
  // stops a second run from adding its listeners again. `open` holds the shown select. hide
  // reports a close only while one is open. __tavrelSelectChoose clears `open` even for an
  // out-of-range or already selected index, and then fires no events. The reported zoom is the
  // rendered box height over the layout height, or 1 for a zero-height element.
  static const std::string script = std::string(R"JS((() => {
  if (window.__tavrelSelectReporter) return;
  window.__tavrelSelectReporter = true;
  const send = (message) => {
    const binding = globalThis[')JS") + kSelectBinding + R"JS('];
    if (typeof binding === 'function') binding(JSON.stringify(message));
  };
  let open = null;
  const dropdown = (el) => !!el && el.tagName === 'SELECT' && !el.multiple && !(el.size > 1) &&
      !el.disabled;
  const option = (o, inGroup, groupDisabled) =>
      ({l: o.label, i: o.index, d: o.disabled || groupDisabled, s: o.selected, c: inGroup});
  const describe = (sel) => {
    const items = [];
    for (const child of sel.children) {
      if (child.tagName === 'OPTGROUP') {
        items.push({l: child.label, g: true, d: child.disabled});
        for (const o of child.children)
          if (o.tagName === 'OPTION') items.push(option(o, true, child.disabled));
      } else if (child.tagName === 'OPTION') {
        items.push(option(child, false, false));
      }
    }
    const box = sel.getBoundingClientRect();
    const style = getComputedStyle(sel);
    const zoom = sel.offsetHeight > 0 ? box.height / sel.offsetHeight : 1;
    return {type: 'open', items, x: box.left, y: box.top, width: box.width, height: box.height,
            fontSize: parseFloat(style.fontSize) || 13, font: style.fontFamily || '',
            dir: style.direction, zoom};
  };
  const show = (sel) => {
    open = sel;
    if (document.activeElement !== sel) sel.focus({preventScroll: true});
    send(describe(sel));
  };
  const hide = () => {
    if (!open) return;
    open = null;
    send({type: 'close'});
  };
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const sel = event.target && event.target.closest ? event.target.closest('select') : null;
    if (!dropdown(sel)) return;
    // Chromium's own list would open unseen and take the keys. While the engine's list is open
    // no press reaches the page (one outside the list closes it), so every press here opens.
    event.preventDefault();
    show(sel);
  }, true);
  document.addEventListener('keydown', (event) => {
    // While the list is open the keys go to it, never here.
    const sel = document.activeElement;
    if (!dropdown(sel)) return;
    const opens = (event.key === 'F4' && !event.altKey) || event.key === ' ' ||
        (event.altKey && (event.key === 'ArrowDown' || event.key === 'ArrowUp'));
    if (!opens) return;
    event.preventDefault();
    show(sel);
  }, true);
  document.addEventListener('scroll', hide, true);
  document.addEventListener('blur', (event) => { if (event.target === open) hide(); }, true);
  window.addEventListener('pagehide', hide);
  window.__tavrelSelectChoose = (index) => {
    const sel = open;
    open = null;
    if (!sel || index < 0 || index >= sel.options.length || sel.selectedIndex === index) return;
    sel.selectedIndex = index;
    sel.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    sel.dispatchEvent(new Event('change', {bubbles: true}));
  };
  window.__tavrelSelectClosed = () => { open = null; };
})();)JS";
  return script;
}

namespace {

// Falls back to `otherwise` when the key is missing, not a number, NaN or infinite. A finite value
// is clamped to ±1e7, so the int casts in placeList stay in range. Example: 3e9 gives 1e7, and the
// string "12" gives `otherwise`.
double number(const nlohmann::json& object, const char* key, double otherwise) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number())
    return otherwise;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::max(-1e7, std::min(1e7, value)) : otherwise;
}

// Percent-encodes everything but unreserved characters, for a data: URL.
std::string percentEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  // Works byte by byte, so each byte of a multi-byte UTF-8 character becomes its own %XX. Example:
  // "a b" becomes "a%20b".
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// JSON fit to sit inside a <script> element: no "</" and no line separators.
std::string scriptJson(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<')
      out += "\\u003c";
    else
      out.push_back(text[i]);
  }
  return out;
}

}  // namespace

bool parseSelectOpening(const std::string& payload, SelectOpening& opening) {
  const nlohmann::json message = parsePageReport(payload);
  // Every rejection returns before `opening` is written, so a rejected payload leaves it
  // unchanged. A payload is rejected when it is not an object, its type is not "open", or its
  // items are missing, not an array or empty.
  if (!message.is_object() || message.value("type", std::string()) != "open")
    return false;
  auto items = message.find("items");
  if (items == message.end() || !items->is_array() || items->empty())
    return false;
  opening.items = *items;
  opening.x = number(message, "x", 0);
  opening.y = number(message, "y", 0);
  opening.width = std::max(0.0, number(message, "width", 0));
  opening.height = std::max(0.0, number(message, "height", 0));
  // Width and height are at least 0. The font size is kept to 1–200 (13 when absent) and the zoom
  // to 0.1–10 (1 when absent). Only the string "rtl" counts as right to left; the items themselves
  // are copied unchecked.
  opening.fontSize = std::max(1.0, std::min(200.0, number(message, "fontSize", 13)));
  opening.zoom = std::max(0.1, std::min(10.0, number(message, "zoom", 1)));
  auto font = message.find("font");
  opening.font = font != message.end() && font->is_string() ? font->get<std::string>() : "";
  auto dir = message.find("dir");
  opening.rightToLeft = dir != message.end() && dir->is_string() && dir->get<std::string>() == "rtl";
  return true;
}

int listRowHeight(double fontSize, double zoom) {
  // Example: 13 px at zoom 1 gives lround(14.95) = 15, plus 4, so 19. The result is never under 1.
  return std::max(1, static_cast<int>(std::lround(fontSize * zoom * 1.15)) + 4);
}

CefRect placeList(const SelectOpening& opening, int viewWidth, int viewHeight) {
  const int rowHeight = listRowHeight(opening.fontSize, opening.zoom);
  // Group headers are items, so they count as rows too. The 2-pixel border matches the list page's
  // 1px body border at the top and the bottom.
  const int rows = std::min<int>(kMaxVisibleRows, static_cast<int>(opening.items.size()));
  const int border = 2;
  int height = rows * rowHeight + border;
  const int width = std::max(40, static_cast<int>(std::lround(opening.width)));
  const int top = static_cast<int>(std::floor(opening.y));
  const int bottom = static_cast<int>(std::ceil(opening.y + opening.height));
  const int roomBelow = viewHeight - bottom;
  const int roomAbove = top;
  int y;
  // Example: five 19 px rows give 97 px. For an element spanning y 100–120 in a 600 px view, 480
  // px are free below, so the list starts at 120. In a 150 px view only 30 px are below but 100
  // above, so the list ends at the element's top, at y 3. If neither side fits, the larger side
  // wins (below on a tie) and the height is cut to that room, but never below one row plus the
  // border.
  if (height <= roomBelow) {
    y = bottom;
  } else if (height <= roomAbove) {
    y = top - height;
  } else if (roomBelow >= roomAbove) {
    height = std::max(rowHeight + border, roomBelow);
    y = bottom;
  } else {
    height = std::max(rowHeight + border, roomAbove);
    y = top - height;
  }
  int x = static_cast<int>(std::floor(opening.x));
  // Right to left, the list's right edge meets the element's right edge. The clamp then keeps the
  // list inside the view, and a list wider than the view starts at 0.
  if (opening.rightToLeft)
    x = static_cast<int>(std::ceil(opening.x + opening.width)) - width;
  x = std::max(0, std::min(x, viewWidth - width));
  return CefRect(x, y, width, height);
}

std::string listPageUrl(const SelectOpening& opening, int rowHeight) {
  const std::string row = std::to_string(rowHeight);
  // Given in view pixels (CSS size times zoom), like the row height from listRowHeight.
  const std::string fontSize = std::to_string(opening.fontSize * opening.zoom);
  // An empty family falls back to sans-serif. scriptJson writes the family as a quoted JS string,
  // so any name is assigned as text.
  nlohmann::json font = opening.font.empty() ? std::string("sans-serif") : opening.font;
  // Labels go in through textContent, so they show as plain text. Each row's `i` maps it back to
  // the reporter's option index. The report counter makes repeated reports, such as two cancels,
  // each a new title. A space starts no type-ahead search. Typed text resets after a second's
  // pause, and one letter searches from the row after the highlight, so pressing it again steps
  // through the matches.
  std::string html = R"HTML(<!doctype html><html dir=")HTML" +
                     std::string(opening.rightToLeft ? "rtl" : "ltr") +
                     R"HTML("><head><meta charset="utf-8"><style>
html{margin:0;padding:0;height:100%;overflow:hidden;background:#fff}
body{margin:0;height:100%;box-sizing:border-box;border:1px solid #767676;overflow-y:auto;
  overflow-x:hidden;cursor:default;user-select:none;font-size:)HTML" +
                     fontSize + R"HTML(px;color:#000}
body::-webkit-scrollbar{width:10px}body::-webkit-scrollbar-thumb{background:#c1c1c1}
div{height:)HTML" + row + "px;line-height:" + row +
                     R"HTML(px;padding:0 4px;white-space:pre;overflow:hidden;text-overflow:ellipsis}
div.c{padding-inline-start:16px}div.g{font-weight:bold}div.d{color:#6d6d6d}
div.h{background:#1967d2;color:#fff}
</style></head><body><script>
(() => {
  const items = )HTML" + scriptJson(opening.items) + R"HTML(;
  const rowHeight = )HTML" + row + R"HTML(;
  document.body.style.fontFamily = )HTML" + scriptJson(font) + R"HTML(;
  let reports = 0;
  const say = (what) => { document.title = 'tavrel-list:' + what + ':' + (++reports); };
  const rows = [];
  let high = -1;
  items.forEach((item, k) => {
    const row = document.createElement('div');
    row.textContent = item.l || '\u00a0';
    row.className = item.g ? 'g' : (item.c ? 'c' : '') + (item.d ? ' d' : '');
    document.body.appendChild(row);
    rows.push(row);
    if (item.s && high < 0) high = k;
  });
  const selectable = (k) => k >= 0 && k < items.length && !items[k].g && !items[k].d;
  const highlight = (k, scroll) => {
    if (high >= 0 && rows[high]) rows[high].classList.remove('h');
    high = k;
    if (k >= 0 && rows[k]) {
      rows[k].classList.add('h');
      if (scroll) rows[k].scrollIntoView({block: 'nearest'});
    }
  };
  const step = (from, direction, count) => {
    let k = from, found = from;
    while (count > 0) {
      k += direction;
      if (k < 0 || k >= items.length) break;
      if (selectable(k)) { found = k; --count; }
    }
    return found;
  };
  const choose = (k) => say(selectable(k) ? 'choose:' + items[k].i : 'cancel');
  const rowAt = (event) => rows.indexOf(event.target);
  highlight(selectable(high) ? high : -1, true);
  document.addEventListener('mousemove', (event) => {
    const k = rowAt(event);
    if (selectable(k) && k !== high) highlight(k, false);
  });
  document.addEventListener('mouseup', (event) => {
    const k = rowAt(event);
    if (selectable(k)) choose(k);
  });
  const page = () => Math.max(1, Math.floor(document.body.clientHeight / rowHeight) - 1);
  document.addEventListener('keydown', (event) => {
    switch (event.key) {
      case 'ArrowDown': highlight(step(high, 1, 1), true); break;
      case 'ArrowUp': highlight(step(high, -1, 1), true); break;
      case 'Home': highlight(step(-1, 1, 1), true); break;
      case 'End': highlight(step(items.length, -1, 1), true); break;
      case 'PageDown': highlight(step(high, 1, page()), true); break;
      case 'PageUp': highlight(step(high, -1, page()), true); break;
      case 'Enter': case 'Tab': choose(high); break;
      case 'Escape': say('cancel'); break;
      default: return;
    }
    event.preventDefault();
  });
  let typed = '', typedAt = 0;
  document.addEventListener('keypress', (event) => {
    if (event.key.length !== 1 || event.key === ' ' && !typed) return;
    const now = Date.now();
    if (now - typedAt > 1000) typed = '';
    typedAt = now;
    typed += event.key.toLowerCase();
    const start = typed.length === 1 ? high + 1 : Math.max(high, 0);
    for (let n = 0; n < items.length; ++n) {
      const k = (start + n) % items.length;
      if (selectable(k) && (items[k].l || '').toLowerCase().startsWith(typed)) {
        highlight(k, true);
        break;
      }
    }
  });
  say('ready');
})();
</script></body></html>)HTML";
  // Encoding the whole document stops characters such as '#', '%' and quotes from being read as
  // URL syntax in the data: URL.
  return "data:text/html;charset=utf-8," + percentEncode(html);
}

}  // namespace cefstandin
