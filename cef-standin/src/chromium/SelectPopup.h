// The open dropdown list of one chromium page: a page target of its own showing the list
// (SelectReporter.h), painted as the browser's popup widget, with the page's input routed to it.
#ifndef TAVREL_STANDIN_CHROMIUM_SELECTPOPUP_H_
#define TAVREL_STANDIN_CHROMIUM_SELECTPOPUP_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chromium/SelectReporter.h"
#include "engine/Engine.h"

namespace cefstandin {

class ChromiumPage;
struct EngineContext;

// Created, used and closed on the UI thread by the page whose <select> opened. Ownership: the page
// holds it while the list is open; it holds the list's own ChromiumPage, whose host it is.
//
// The list page reports through its title (ready, a choice, a cancel). Keys sent before it is ready
// wait and go out in order once it is; mouse events before then are dropped.
class SelectPopup : public ViewHost, public std::enable_shared_from_this<SelectPopup> {
 public:
  // `owner` is the browser's host (must stay valid until close()); `closedByList` runs with the
  // chosen option's index (-1: cancelled) when the list closes by itself, from a UI task of its
  // own (never inside the list page's callbacks), after the popup is hidden.
  SelectPopup(ViewHost& owner,
              std::shared_ptr<const EngineContext> context,
              const SelectOpening& opening,
              int viewWidth,
              int viewHeight,
              std::function<void(int optionIndex)> closedByList);
  ~SelectPopup() override;

  SelectPopup(const SelectPopup&) = delete;
  SelectPopup& operator=(const SelectPopup&) = delete;

  // Creates the list's target and tells the browser the popup is shown and where.
  void open();
  // Closes the list's target and tells the browser the popup is hidden. Idempotent.
  void close();
  bool isOpen() const { return opened && !closed; }

  // The popup's rectangle in view coordinates.
  const CefRect& rect() const { return place; }
  bool contains(int x, int y) const;

  // Input for the list, in view coordinates.
  void mouseMove(int x, int y, uint32_t modifiers);
  void mouseClick(int x, int y, uint32_t modifiers, cef_mouse_button_type_t button, bool mouseUp,
                  int clickCount);
  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY);
  void keyEvent(const CefKeyEvent& event);

  // ViewHost methods (UI thread), asked by the list's page:
  CefRect viewRect() override;
  CefScreenInfo screenInfo() override;
  bool rootScreenRect(CefRect& rect) override { return false; }
  bool screenPoint(int, int, int&, int&) override { return false; }
  void paint(const void* bgra, int width, int height) override;
  void loadingStateChange(bool) override {}
  void loadStart(cef_transition_type_t) override {}
  void loadEnd(int) override {}
  void loadError(cef_errorcode_t, const std::string&, const std::string&) override {}
  void addressChange(const std::string&) override {}
  void titleChange(const std::string& title) override;
  void cursorChange(cef_cursor_type_t) override {}
  // The list page is the engine's own: it opens no dialogs or windows and never closes itself.
  void jsDialog(cef_jsdialog_type_t type, const std::string&, const std::string&,
                const std::string&, DialogAnswer answer) override {
    answer(type == JSDIALOGTYPE_ALERT, std::string());
  }
  void beforeUnloadDialog(const std::string&, bool, DialogAnswer answer) override {
    answer(true, std::string());
  }
  void resetDialogState() override {}
  bool popupRequested(const PopupRequest&, PopupViewFactory) override { return false; }
  void closeRequested() override {}

 private:
  void finish(int optionIndex);

  ViewHost* owner;  // null once closed
  std::shared_ptr<const EngineContext> context;
  SelectOpening opening;
  CefRect place;
  int rowHeight;
  std::function<void(int)> closedByList;
  std::shared_ptr<ChromiumPage> list;
  bool opened = false;
  bool closed = false;
  bool ready = false;
  std::vector<CefKeyEvent> waitingKeys;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_SELECTPOPUP_H_
