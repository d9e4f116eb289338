// The standalone program's mouse additions: the edit command and the context menu's payload
// (PageCommands.h).
#include <stdexcept>

#include "PageCommands.h"

namespace tavrel {

namespace {

// Parses the "browser_edit_" command's payload into an edit call on a browser's client and builds
// the context-menu event payload. The registered handler looks the payload's name up in a fixed
// table and only then calls the client, so an unknown name throws before the client is touched.
// Registration and removal are keyed by "browser_edit_" + id, and this prefix list is what
// unregisterMouseCommands walks, so it must name every prefix registerMouseCommands adds.
const char* const kMouseCommandPrefixes[] = {"browser_edit_"};

// A linear scan over the seven names with an exact, case-sensitive match: "Undo" or " undo" is not
// found and falls through to the throw.
EditCommand parseEditCommand(const std::string& name) {
  static const struct {
    const char* name;
    EditCommand command;
  } kCommands[] = {
      {"undo", EditCommand::kUndo},
      {"redo", EditCommand::kRedo},
      {"cut", EditCommand::kCut},
      {"copy", EditCommand::kCopy},
      {"paste", EditCommand::kPaste},
      {"delete", EditCommand::kDelete},
      {"selectall", EditCommand::kSelectAll},
  };
  for (const auto& entry : kCommands) {
    if (name == entry.name)
      return entry.command;
  }
  throw std::invalid_argument("unknown edit command \"" + name +
                              "\" (known: undo, redo, cut, copy, paste, delete, selectall)");
}

// Percent-encoding the UTF-8 turns any "|" or "," in a text into "%7c" or "%2c", so no page text
// can split the payload's fields.
std::string encoded(const CefString& text) {
  return percentEncode(text.ToString());
}

}  // namespace

// Example: question 7, point (10,20), typeFlags 1, mediaType 0, editFlags 0, not editable gives
// "7|10,20,1,0,0,f", then the six texts and the items.
std::string contextMenuPayload(uint64_t questionId, const ContextMenu& menu) {
  std::string payload = std::to_string(questionId) + "|" + std::to_string(menu.x) + "," +
                        std::to_string(menu.y) + "," + std::to_string(menu.typeFlags) + "," +
                        std::to_string(menu.mediaType) + "," + std::to_string(menu.editFlags) +
                        "," + (menu.editable ? "t" : "f");
  // Each of the six texts appends its "|" even when empty, so a reader can find every text by its
  // position; the order here is the payload's field order.
  for (const CefString* text : {&menu.linkUrl, &menu.sourceUrl, &menu.pageUrl, &menu.frameUrl,
                                &menu.titleText, &menu.selectionText}) {
    payload += "|" + encoded(*text);
  }
  // One "|" field per item; a menu without items ends after selectionText.
  for (const ContextMenuItem& item : menu.items) {
    payload += "|" + std::to_string(item.commandId) + "," + (item.enabled ? "t" : "f") + "," +
               encoded(item.label);
  }
  return payload;
}

void registerMouseCommands(MessageChannel& channel,
                           const std::string& id,
                           CefRefPtr<BrowserClient> client) {
  // The handler holds its own reference to the client, so the client lives as long as the handler
  // stays registered; the reply string is left untouched.
  channel.registerHandler("browser_edit_" + id, [client](const std::string& payload, std::string&) {
    client->editCommand(parseEditCommand(payload));
  });
}

void unregisterMouseCommands(MessageChannel& channel, const std::string& id) {
  for (const char* prefix : kMouseCommandPrefixes)
    channel.unregisterHandler(prefix + id);
}

}  // namespace tavrel
