/*
 * Supplies the mouse reporter that runs inside each document, and turns its messages into CEF
 * context-menu data and editing command names. The script installs once per window and listens to
 * trusted hover, leave and contextmenu events. It sends JSON strings through the binding named
 * below, which the page's own code parses and passes to contextMenuSpot. editingCommandName maps
 * the edit commands to the command names that ride on key events.
 */
#include "chromium/PageMouseReporter.h"

#include "chromium/JsonFields.h"

namespace cefstandin {

// The name is spliced into the script text, so the script calls exactly the binding registered
// under this name.
const char kMouseReportBinding[] = "__tavrelMouseReport";

// Built once, on first use, by concatenating the binding name between two raw-string halves. In
// the script, report updates `last` only when the send succeeds, so a report made before the
// binding exists is retried on the next hover. The contextmenu handler defers its send with
// setTimeout 0, so a page that calls preventDefault during dispatch gets no native menu.
const std::string& mouseReporterScript() {
  static const std::string script = std::string(R"JS((() => {
  if (window.__tavrelMouseReporter) return;
  window.__tavrelMouseReporter = true;
  const send = (message) => {
    const binding = globalThis[')JS") +
                                    kMouseReportBinding + R"JS('];
    if (typeof binding !== 'function') return false;
    binding(JSON.stringify(message));
    return true;
  };
  const elementOf = (node) => (node && node.nodeType !== 1 ? node.parentElement : node);
  const closest = (el, selector) => (el && el.closest ? el.closest(selector) : null);
  const textField = (el) => {
    if (!el || el.disabled) return false;
    if (el.tagName === 'TEXTAREA') return true;
    if (el.tagName !== 'INPUT') return false;
    const type = (el.getAttribute('type') || 'text').toLowerCase();
    return ['text', 'search', 'email', 'url', 'password', 'tel', 'number'].includes(type);
  };
  const titleOf = (el) => {
    const titled = closest(el, '[title]');
    return titled ? titled.getAttribute('title') || '' : '';
  };
  const linkOf = (el) => {
    const link = closest(el, 'a[href], area[href]');
    return link ? link.href : '';
  };
  const last = {tooltip: '', status: ''};
  const report = (kind, text) => {
    if (last[kind] === text) return;
    try {
      if (send({kind, text})) last[kind] = text;
    } catch (e) {}
  };
  const hover = (event) => {
    if (!event.isTrusted) return;
    const el = elementOf(event.target);
    report('tooltip', titleOf(el));
    report('status', linkOf(el));
  };
  for (const type of ['mouseover', 'mousemove'])
    document.addEventListener(type, hover, {capture: true, passive: true});
  document.addEventListener('mouseout', (event) => {
    if (!event.isTrusted || event.relatedTarget) return;
    report('tooltip', '');
    report('status', '');
  }, {capture: true, passive: true});
  const enabled = (name) => {
    try {
      return document.queryCommandEnabled(name);
    } catch (e) {
      return false;
    }
  };
  // The first listener of all; what the page decides is known once the dispatch is over.
  window.addEventListener('contextmenu', (event) => {
    if (!event.isTrusted) return;
    const el = elementOf(event.target);
    const media = closest(el, 'img, video, audio');
    const editable = textField(el) || !!(el && el.isContentEditable);
    let selection = '';
    try {
      selection = textField(el) ? el.value.substring(el.selectionStart, el.selectionEnd)
                                : String(window.getSelection() || '');
    } catch (e) {}
    const content = textField(el) ? el.value : (el && el.isContentEditable ? el.textContent : '');
    const spot = {
      kind: 'contextmenu', x: event.clientX, y: event.clientY, link: linkOf(el),
      src: media ? media.currentSrc || media.src || '' : '',
      media: media ? media.tagName.toLowerCase() : '', title: titleOf(el), selection, editable,
      canUndo: editable && enabled('undo'), canRedo: editable && enabled('redo'),
      canCut: editable && selection !== '', canCopy: selection !== '', canPaste: editable,
      canDelete: editable && selection !== '',
      canSelectAll: editable ? (content || '') !== '' : true,
    };
    setTimeout(() => {
      if (!event.defaultPrevented) send(spot);
    }, 0);
  }, {capture: true});
})();)JS";
  // The reference is to a function-local static, valid for the rest of the program.
  return script;
}

// Missing or mistyped fields fall back to 0 for the coordinates and to empty strings for the
// texts.
ContextMenuSpot contextMenuSpot(const nlohmann::json& message) {
  ContextMenuSpot spot;
  spot.x = intField(message, "x", 0);
  spot.y = intField(message, "y", 0);
  spot.linkUrl = stringField(message, "link");
  spot.sourceUrl = stringField(message, "src");
  spot.titleText = stringField(message, "title");
  spot.selectionText = stringField(message, "selection");
  const std::string media = stringField(message, "media");
  // The script lowercases tag names, so only "img", "video" and "audio" match. Anything else means
  // no media.
  spot.mediaType = media == "img"     ? CM_MEDIATYPE_IMAGE
                   : media == "video" ? CM_MEDIATYPE_VIDEO
                   : media == "audio" ? CM_MEDIATYPE_AUDIO
                                      : CM_MEDIATYPE_NONE;
  // Only a JSON boolean true counts: the string "true" or the number 1 reads as false.
  auto flag = [&message](const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_boolean() && it->get<bool>();
  };
  spot.editable = flag("editable");
  // CM_TYPEFLAG_PAGE is always set, and the others are added per present field. A link on an image
  // with selected text gives PAGE, LINK, MEDIA and SELECTION.
  spot.typeFlags = CM_TYPEFLAG_PAGE;
  if (!spot.linkUrl.empty())
    spot.typeFlags |= CM_TYPEFLAG_LINK;
  if (spot.mediaType != CM_MEDIATYPE_NONE)
    spot.typeFlags |= CM_TYPEFLAG_MEDIA;
  if (!spot.selectionText.empty())
    spot.typeFlags |= CM_TYPEFLAG_SELECTION;
  if (spot.editable)
    spot.typeFlags |= CM_TYPEFLAG_EDITABLE;
  const struct {
    const char* key;
    uint32_t flag;
  } edits[] = {
      {"canUndo", CM_EDITFLAG_CAN_UNDO},
      {"canRedo", CM_EDITFLAG_CAN_REDO},
      {"canCut", CM_EDITFLAG_CAN_CUT},
      {"canCopy", CM_EDITFLAG_CAN_COPY},
      {"canPaste", CM_EDITFLAG_CAN_PASTE},
      {"canDelete", CM_EDITFLAG_CAN_DELETE},
      {"canSelectAll", CM_EDITFLAG_CAN_SELECT_ALL},
  };
  // Starts empty, and each can* key that is boolean true adds its flag. For example, canCopy true
  // and canPaste false yields only CM_EDITFLAG_CAN_COPY.
  spot.editFlags = CM_EDITFLAG_NONE;
  for (const auto& edit : edits) {
    if (flag(edit.key))
      spot.editFlags |= edit.flag;
  }
  return spot;
}

const char* editingCommandName(EditCommand command) {
  switch (command) {
    case EditCommand::kUndo:
      return "Undo";
    case EditCommand::kRedo:
      return "Redo";
    case EditCommand::kCut:
      return "Cut";
    case EditCommand::kCopy:
      return "Copy";
    case EditCommand::kPaste:
      return "Paste";
    case EditCommand::kDelete:
      return "Delete";
    case EditCommand::kSelectAll:
      return "SelectAll";
  }
  // Reached only for a value outside the listed enumerators, which gets an empty name.
  return "";
}

}  // namespace cefstandin
