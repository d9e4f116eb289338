// The context menu of a windowless browser: CEF's params, menu model and callback objects, the
// default items for a spot, and the default actions of their commands.
#ifndef TAVREL_STANDIN_BROWSER_CONTEXTMENU_H_
#define TAVREL_STANDIN_BROWSER_CONTEXTMENU_H_

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_menu_model.h"

namespace cefstandin {

// Chromium's own command id of "Copy link address" (cef_menu_id_t has none); the stand-in's
// default menu offers it for a link and copies the link's URL.
constexpr int kCopyLinkAddressCommand = 50104;

// A flat menu (no submenus). Not thread-safe: the UI thread only.
class MenuModelImpl : public CefMenuModel {
 public:
  MenuModelImpl() = default;
  MenuModelImpl(const MenuModelImpl&) = delete;
  MenuModelImpl& operator=(const MenuModelImpl&) = delete;

  // CefMenuModel methods:
  bool IsSubMenu() override { return false; }
  bool Clear() override;
  size_t GetCount() override { return items.size(); }
  bool AddSeparator() override;
  bool AddItem(int command_id, const CefString& label) override;
  bool InsertSeparatorAt(size_t index) override;
  bool InsertItemAt(size_t index, int command_id, const CefString& label) override;
  bool Remove(int command_id) override;
  bool RemoveAt(size_t index) override;
  int GetIndexOf(int command_id) override;
  int GetCommandIdAt(size_t index) override;
  CefString GetLabel(int command_id) override;
  CefString GetLabelAt(size_t index) override;
  bool SetLabel(int command_id, const CefString& label) override;
  MenuItemType GetType(int command_id) override;
  MenuItemType GetTypeAt(size_t index) override;
  bool IsEnabled(int command_id) override;
  bool IsEnabledAt(size_t index) override;
  bool SetEnabled(int command_id, bool enabled) override;
  bool SetEnabledAt(size_t index, bool enabled) override;

 private:
  struct Item {
    int commandId;
    std::string label;  // UTF-8
    MenuItemType type;
    bool enabled;
  };
  std::vector<Item> items;

  IMPLEMENT_REFCOUNTING(MenuModelImpl);
};

// The values of one spot; immutable, so safe on any thread.
class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  ContextMenuParamsImpl(const ContextMenuSpot& spot, const std::string& pageUrl)
      : spot(spot), pageUrl(pageUrl) {}
  ContextMenuParamsImpl(const ContextMenuParamsImpl&) = delete;
  ContextMenuParamsImpl& operator=(const ContextMenuParamsImpl&) = delete;

  int GetXCoord() override { return spot.x; }
  int GetYCoord() override { return spot.y; }
  TypeFlags GetTypeFlags() override { return static_cast<TypeFlags>(spot.typeFlags); }
  CefString GetLinkUrl() override { return CefString(spot.linkUrl); }
  CefString GetUnfilteredLinkUrl() override { return CefString(spot.linkUrl); }
  CefString GetSourceUrl() override { return CefString(spot.sourceUrl); }
  bool HasImageContents() override { return spot.mediaType == CM_MEDIATYPE_IMAGE; }
  CefString GetTitleText() override { return CefString(spot.titleText); }
  CefString GetPageUrl() override { return CefString(pageUrl); }
  CefString GetFrameUrl() override { return CefString(pageUrl); }
  CefString GetFrameCharset() override { return CefString("UTF-8"); }
  MediaType GetMediaType() override { return spot.mediaType; }
  CefString GetSelectionText() override { return CefString(spot.selectionText); }
  CefString GetMisspelledWord() override { return CefString(); }
  bool IsEditable() override { return spot.editable; }
  bool IsSpellCheckEnabled() override { return false; }
  EditStateFlags GetEditStateFlags() override {
    return static_cast<EditStateFlags>(spot.editFlags);
  }
  bool IsCustomMenu() override { return false; }

 private:
  const ContextMenuSpot spot;
  const std::string pageUrl;

  IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

// The default items CEF offers at `spot`, labels with their accelerator marks: for an editable
// field Undo, Redo, Cut, Copy, Paste, Delete and Select All (enabled by the edit flags); else for
// a selection Copy; else Back, Forward (enabled by the history) and Reload. A link puts "Copy link
// address" and a separator first.
void addDefaultItems(CefMenuModel& model,
                     const ContextMenuSpot& spot,
                     bool canGoBack,
                     bool canGoForward);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_BROWSER_CONTEXTMENU_H_
