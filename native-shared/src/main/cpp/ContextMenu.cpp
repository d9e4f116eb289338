/*
 * Copies CEF's context-menu parameters and item model into a plain ContextMenu value, and checks a
 * host's chosen command against it. describeContextMenu passes each page text through
 * pageTextForEvent and each label first through plainMenuLabel; offers later decides on that copy
 * alone, not on the live model.
 */
#include "ContextMenu.h"
#include "PageText.h"

#include <string>

namespace tavrel {

// A match needs the same id, no separator (-1) and the enabled flag. Example: items {-1 separator,
// 5 disabled, 7 enabled} offer only 7.
bool ContextMenu::offers(int commandId) const {
  for (const ContextMenuItem& item : items) {
    if (item.commandId == commandId && item.commandId != -1 && item.enabled)
      return true;
  }
  return false;
}

// Example: "&Copy" becomes "Copy", "Save && Exit" becomes "Save & Exit", and a trailing lone "&"
// is dropped.
CefString plainMenuLabel(const CefString& label) {
  const std::u16string text = label.ToString16();
  std::u16string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        plain.push_back(u'&');
        ++i;
      }
      continue;
    }
    plain.push_back(text[i]);
  }
  return CefString(plain);
}

ContextMenu describeContextMenu(CefContextMenuParams& params, CefMenuModel& model) {
  ContextMenu menu;
  menu.x = params.GetXCoord();
  menu.y = params.GetYCoord();
  menu.typeFlags = static_cast<uint32_t>(params.GetTypeFlags());
  menu.linkUrl = pageTextForEvent(params.GetLinkUrl());
  menu.sourceUrl = pageTextForEvent(params.GetSourceUrl());
  menu.pageUrl = pageTextForEvent(params.GetPageUrl());
  menu.frameUrl = pageTextForEvent(params.GetFrameUrl());
  menu.titleText = pageTextForEvent(params.GetTitleText());
  menu.selectionText = pageTextForEvent(params.GetSelectionText());
  menu.mediaType = static_cast<int>(params.GetMediaType());
  menu.editable = params.IsEditable();
  menu.editFlags = static_cast<uint32_t>(params.GetEditStateFlags());
  // Separators stay in the list as items with id -1, so item order and count match the model.
  for (size_t i = 0; i < model.GetCount(); ++i) {
    ContextMenuItem item;
    // A separator keeps the default empty label and false enabled flag, so offers can never pick
    // it.
    if (model.GetTypeAt(i) == MENUITEMTYPE_SEPARATOR) {
      item.commandId = -1;
    } else {
      item.commandId = model.GetCommandIdAt(i);
      item.label = pageTextForEvent(plainMenuLabel(model.GetLabelAt(i)));
      item.enabled = model.IsEnabledAt(i);
    }
    menu.items.push_back(item);
  }
  return menu;
}

}  // namespace tavrel
