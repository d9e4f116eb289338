/*
 * Builds the page-side clipboard script and decodes its messages. The injected script watches
 * trusted copy, cut, selection and paste events and reports each as a JSON string through the
 * global named by kClipboardBinding; parseClipboardReport turns such a string into a
 * ClipboardReport. Pastes are blocked in the page and later made again by evaluating
 * pasteExpression, which calls the script's __tavrelPaste with the paste's id and the text.
 */
#include "chromium/ClipboardReporter.h"

#include <nlohmann/json.hpp>

#include "chromium/JsonFields.h"

namespace cefstandin {

// Spliced into the script as the global it calls, so this name and the binding the engine adds
// must match.
const char kClipboardBinding[] = "__tavrelClipboard";

// Built once on first use; only kMaxClipboardBytes and the binding name are spliced into the raw
// strings. In the script, at most 8 paste targets are kept (the Map drops its oldest first), so
// making an older paste again returns false and inserts nothing.
const std::string& clipboardReporterScript() {
  // The window flag makes a second run in the same window do nothing. clip() keeps whole surrogate
  // pairs: with MAX 4 and a high surrogate as the fourth unit it keeps three. Copy and cut are
  // caught twice at the window, reading the selection on capture and the page's decision on
  // bubbling; the zero timeout covers a page that stopped the event, reporting it unless
  // cancelled. middleClick holds only until its zero-delay timer runs, so only a paste before then
  // asks for PRIMARY.
  static const std::string script = std::string(R"JS((() => {
  if (window.__tavrelClipboardReporter) return;
  window.__tavrelClipboardReporter = true;
  const MAX = )JS") + std::to_string(kMaxClipboardBytes) + R"JS(;
  const send = (message) => {
    const binding = globalThis[')JS" + kClipboardBinding + R"JS('];
    if (typeof binding !== 'function') return;
    try {
      binding(JSON.stringify(message));
    } catch (e) {}
  };
  // As Chromium puts text on a clipboard: no-break spaces as spaces, whole UTF-16 (a lone
  // surrogate would make the message unreadable), at most MAX units.
  const clip = (text) => {
    text = String(text).replace(/\u00a0/g, ' ');
    if (text.length > MAX) {
      let end = MAX;
      const unit = text.charCodeAt(end - 1);
      if (unit >= 0xd800 && unit <= 0xdbff) --end;
      text = text.slice(0, end);
    }
    return typeof text.toWellFormed === 'function' ? text.toWellFormed() : text;
  };
  const elementOf = (node) => (node && node.nodeType !== 1 ? node.parentElement : node);
  // What a copy (or cut) takes by default: the focused text field's selection (never a password
  // field's), else the document's; null when it takes nothing (a cut outside editable content).
  const selected = (forCut) => {
    const field = document.activeElement;
    if (field && (field.tagName === 'INPUT' || field.tagName === 'TEXTAREA')) {
      if (field.type === 'password') return null;
      let start = null, end = null;
      try {
        start = field.selectionStart;
        end = field.selectionEnd;
      } catch (e) {}
      if (typeof start === 'number') {
        if (start === end || (forCut && (field.readOnly || field.disabled))) return null;
        return field.value.substring(start, end);
      }
    }
    const selection = window.getSelection();
    if (!selection || selection.isCollapsed) return null;
    if (forCut) {
      const el = elementOf(selection.anchorNode);
      if (!el || !el.isContentEditable) return null;
    }
    const text = String(selection);
    return text === '' ? null : text;
  };
  // Copy and cut: the selection is read first of all (before the default action or the page
  // changes it); what the page decided is read last of all, at the window as the event bubbles
  // out. A page that stops the event on its way and cancels it keeps its data to Chromium.
  const watch = (kind) => {
    let pending = null;
    const report = (text) => {
      if (text !== null) send({kind, text: clip(text)});
    };
    window.addEventListener(kind, (event) => {
      if (!event.isTrusted) return;
      const entry = {event, text: selected(kind === 'cut')};
      pending = entry;
      setTimeout(() => {
        if (pending !== entry) return;
        pending = null;
        if (!event.defaultPrevented) report(entry.text);
      }, 0);
    }, {capture: true});
    window.addEventListener(kind, (event) => {
      const entry = pending;
      if (!entry || entry.event !== event) return;
      pending = null;
      if (!event.defaultPrevented) {
        report(entry.text);
        return;
      }
      let data = '';
      try {
        data = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
      } catch (e) {}
      report(data);
    });
  };
  watch('copy');
  watch('cut');
  // A selection the user made (PRIMARY), and a middle click's paste.
  let lastSelected = '';
  let middleClick = false;
  const released = (event) => {
    if (!event.isTrusted) return;
    if (event.type === 'mouseup' && event.button === 1) {
      middleClick = true;
      setTimeout(() => { middleClick = false; }, 0);
    }
    setTimeout(() => {
      const text = selected(false);
      if (text === null || text === lastSelected) return;
      lastSelected = text;
      send({kind: 'primary', text: clip(text)});
    }, 0);
  };
  window.addEventListener('mouseup', released, {capture: true, passive: true});
  window.addEventListener('keyup', released, {capture: true, passive: true});
  // Chromium's own clipboard is not the desktop's: a paste is stopped here, before any listener
  // of the page, and made again with the desktop's text (__tavrelPaste).
  const targets = new Map();
  let pastes = 0;
  window.addEventListener('paste', (event) => {
    if (!event.isTrusted) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const id = ++pastes;
    targets.set(id, event.target);
    if (targets.size > 8) targets.delete(targets.keys().next().value);
    send({kind: 'paste', id, selection: middleClick ? 'primary' : 'clipboard'});
  }, {capture: true});
  globalThis.__tavrelPaste = (id, text) => {
    const target = targets.get(id);
    targets.delete(id);
    if (!target || !target.isConnected) return false;
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const event = new ClipboardEvent('paste', {
      clipboardData: data, bubbles: true, cancelable: true, composed: true});
    if (target.dispatchEvent(event) && text !== '')
      document.execCommand('insertText', false, text);
    return true;
  };
})();)JS";
  return script;
}

ClipboardReport parseClipboardReport(const std::string& payload) {
  std::string text = payload;
  // The parse does not throw; malformed JSON gives a discarded value, which is not an object, so
  // the report stays kNone.
  replaceLoneSurrogateEscapes(text);
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  ClipboardReport report;
  if (!message.is_object())
    return report;
  const std::string kind = stringField(message, "kind");
  // copy and cut both become kCopy on the clipboard; primary becomes kSelect on PRIMARY. Any other
  // kind leaves kNone.
  if (kind == "copy" || kind == "cut" || kind == "primary") {
    report.kind = kind == "primary" ? ClipboardReport::Kind::kSelect : ClipboardReport::Kind::kCopy;
    report.selection =
        kind == "primary" ? ClipboardSelection::kPrimary : ClipboardSelection::kClipboard;
    report.text = clipboardText(stringField(message, "text"));
  } else if (kind == "paste") {
    const int id = intField(message, "id", 0);
    // A missing or non-positive id is rejected; the script's ids start at 1.
    if (id <= 0)
      return report;
    report.kind = ClipboardReport::Kind::kPaste;
    report.pasteId = id;
    // Any selection value other than "primary" means the clipboard.
    report.selection = stringField(message, "selection") == "primary"
                           ? ClipboardSelection::kPrimary
                           : ClipboardSelection::kClipboard;
  }
  return report;
}

std::string pasteExpression(int pasteId, const std::string& text) {
  // The text is written as a JSON string, which is also a JavaScript string literal, so quotes or
  // newlines in it cannot end the call early. The leading check makes the expression evaluate to
  // undefined, not throw, where the script never ran.
  return "globalThis.__tavrelPaste && __tavrelPaste(" + std::to_string(pasteId) + ", " +
         nlohmann::json(clipboardText(text)).dump() + ")";
}

}  // namespace cefstandin
