// A context menu as the browser core hands it to a host: what was under the mouse and the items
// to offer, in plain values (UTF-16 texts as CEF gives them).
#ifndef TAVREL_NATIVE_SHARED_CONTEXTMENU_H_
#define TAVREL_NATIVE_SHARED_CONTEXTMENU_H_

#include <cstdint>
#include <vector>

#include "include/cef_context_menu_handler.h"

namespace tavrel {

// One item; a separator has command id -1 and an empty label. Labels are as a person reads them
// (CEF's accelerator marks removed).
struct ContextMenuItem {
  int commandId = -1;
  CefString label;
  bool enabled = false;
};

struct ContextMenu {
  int x = 0;  // view coordinates
  int y = 0;
  uint32_t typeFlags = 0;  // cef_context_menu_type_flags_t
  CefString linkUrl;
  CefString sourceUrl;  // an image's or media element's URL
  CefString pageUrl;
  CefString frameUrl;
  CefString titleText;
  CefString selectionText;
  int mediaType = 0;  // cef_context_menu_media_type_t
  bool editable = false;
  uint32_t editFlags = 0;  // cef_context_menu_edit_state_flags_t
  std::vector<ContextMenuItem> items;

  // Whether `commandId` is an enabled item (not a separator): the only commands a host's answer
  // may run.
  bool offers(int commandId) const;
};

// The values of `params` and the items of `model` (UI thread, during CEF's callback).
ContextMenu describeContextMenu(CefContextMenuParams& params, CefMenuModel& model);

// A menu label without accelerator marks: "&" before a character is dropped, "&&" is one "&".
CefString plainMenuLabel(const CefString& label);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_CONTEXTMENU_H_
