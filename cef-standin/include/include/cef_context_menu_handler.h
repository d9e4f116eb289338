// Context menus: what the spot under a right click is, and the client's say over the menu. A
// windowless browser shows no menu of its own; its client shows one and answers the callback.
#ifndef CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_
#define CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_menu_model.h"

// The client's answer to RunContextMenu: one of the two, once, from any thread. Later calls and
// calls after the browser closed are ignored.
class CefRunContextMenuCallback : public virtual CefBaseRefCounted {
 public:
  // Runs the menu's command `command_id`.
  virtual void Continue(int command_id, cef_event_flags_t event_flags) = 0;
  // Closes the menu without a command.
  virtual void Cancel() = 0;
};

// What was under the mouse when the menu was asked for. Valid only during the handler's callbacks
// (this runtime keeps them valid for as long as they are referenced). UI thread.
class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  typedef cef_context_menu_type_flags_t TypeFlags;
  typedef cef_context_menu_media_type_t MediaType;
  typedef cef_context_menu_edit_state_flags_t EditStateFlags;

  // View coordinates of the click.
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
  virtual TypeFlags GetTypeFlags() = 0;
  // The link's URL, empty when the spot holds none.
  virtual CefString GetLinkUrl() = 0;
  virtual CefString GetUnfilteredLinkUrl() = 0;
  // The image's or media element's URL, empty when the spot holds none.
  virtual CefString GetSourceUrl() = 0;
  virtual bool HasImageContents() = 0;
  // The title (tooltip) text of the spot.
  virtual CefString GetTitleText() = 0;
  virtual CefString GetPageUrl() = 0;
  virtual CefString GetFrameUrl() = 0;
  virtual CefString GetFrameCharset() = 0;
  virtual MediaType GetMediaType() = 0;
  virtual CefString GetSelectionText() = 0;
  virtual CefString GetMisspelledWord() = 0;
  virtual bool IsEditable() = 0;
  virtual bool IsSpellCheckEnabled() = 0;
  virtual EditStateFlags GetEditStateFlags() = 0;
  virtual bool IsCustomMenu() = 0;
};

// All on the UI thread.
class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_event_flags_t EventFlags;

  // Before the menu is shown: `model` holds the default items and may be changed (cleared: no
  // menu).
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params,
                                   CefRefPtr<CefMenuModel> model) {}
  // Return true to show the menu yourself and answer `callback` now or later; false leaves it to
  // the browser (a windowless browser then shows none).
  virtual bool RunContextMenu(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params,
                              CefRefPtr<CefMenuModel> model,
                              CefRefPtr<CefRunContextMenuCallback> callback) {
    return false;
  }
  // A command was chosen. Return true when the client ran it; false runs the default action.
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params,
                                    int command_id,
                                    EventFlags event_flags) {
    return false;
  }
  // The menu closed, with or without a command.
  virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
};

#endif  // CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_
