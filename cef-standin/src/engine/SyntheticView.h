// The state of one synthetic view and the operations on it; the pattern it paints is documented in
// SyntheticEngine.h.
#ifndef TAVREL_STANDIN_ENGINE_SYNTHETICVIEW_H_
#define TAVREL_STANDIN_ENGINE_SYNTHETICVIEW_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace cefstandin {
namespace synthetic {

// The state and pixels of one view. Not thread-safe: only the UI thread touches it. Held by its
// SyntheticView and, weakly, by a pending paint task; `host` is null once the view is closed, and
// every call into the host is followed by a check of `host`, since the host may close the view.
class ViewCore : public std::enable_shared_from_this<ViewCore> {
 public:
  // `host` must outlive this or be detached first.
  explicit ViewCore(ViewHost& host) : host(&host) {}

  ViewCore(const ViewCore&) = delete;
  ViewCore& operator=(const ViewCore&) = delete;

  void detach() { host = nullptr; }
  bool attached() const { return host != nullptr; }

  // Geometry and loads (SyntheticView.cpp).
  // Asks the host for the screen, the view rectangle and the root window rectangle.
  void askGeometry();
  void navigate(const std::string& newUrl);
  void reload(bool ignoreCache);
  void goBack();
  void goForward();
  bool canGoBack() const { return historyIndex > 0; }
  bool canGoForward() const { return historyIndex + 1 < static_cast<int64_t>(history.size()); }
  void stopLoad();
  void executeJavaScript();
  const std::string& currentUrl() const { return url; }
  bool isLoading() const { return loading; }

  // Input (SyntheticView.cpp).
  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave);
  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount);
  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY);
  void keyEvent(const CefKeyEvent& event);
  void setFocus(bool focus);

  // Input-method composition in the text field (SyntheticIme.cpp).
  void imeSetComposition(const std::string& composition);
  void imeCommitText(const std::string& committed);
  void imeFinishComposingText();
  void imeCancelComposition();

  // Painting (SyntheticPaint.cpp).
  // Posts one paint unless one is already pending; the pending one will show the latest state.
  void requestPaint();

 private:
  // Dropdown (SyntheticSelect.cpp). Each returns true when it took the event for the list.
  CefRect selectBox() const;
  CefRect listRect() const;
  bool selectMouseClick(int x, int y, cef_mouse_button_type_t button, bool mouseUp);
  bool selectMouseMove(int x, int y);
  bool selectMouseWheel(int x, int y);
  bool selectKey(const CefKeyEvent& event);
  void openList();
  void closeList(int chosenRow);
  // Tells the host what changed about the list since the last paint, and paints it.
  void paintList();

  // Removes the composition from the text, if any.
  void dropComposition();
  // Tells the host the composition's range and character bounds (empty range without one).
  void reportComposition();

  void load(cef_transition_type_t transition);
  void goTo(int64_t index);
  // Reports the cursor of the region under (x, y) when it changed.
  void pointerAt(int x, int y);
  int64_t slotValue(int slot) const;
  void paint();

  ViewHost* host;
  std::vector<uint32_t> pixels;
  bool paintPending = false;

  std::string url;
  bool loading = false;
  int loadResult = 0;

  float scale = 1.0f;
  int viewWidth = 1;
  int viewHeight = 1;
  int frameWidth = 1;
  int frameHeight = 1;
  int rootX = 0;
  int rootY = 0;

  int mouseX = 0;
  int mouseY = 0;
  bool mouseInside = false;
  uint32_t buttons = 0;
  uint32_t lastModifiers = 0;
  int lastClickCount = 0;
  int screenPointX = 0;
  int screenPointY = 0;
  int64_t presses = 0;
  int64_t scrollX = 0;
  int64_t scrollY = 0;
  int64_t reloads = 0;
  int64_t reloadsIgnoringCache = 0;

  CefKeyEvent lastKey;
  int64_t keyEvents = 0;
  bool focused = false;
  std::u16string text;  // the page's text field; emptied by every load
  bool composing = false;        // the text from compositionStart on is a composition
  size_t compositionStart = 0;
  int64_t submits = 0;

  std::vector<std::string> history;
  int64_t historyIndex = -1;
  cef_cursor_type_t cursor = CT_POINTER;
  int64_t scripts = 0;
  int64_t stopLoads = 0;

  // The page's dropdown; no rows: none.
  int listRows = 0;
  bool listOpen = false;
  int selectedRow = 0;
  int highlightedRow = 0;
  int64_t selectChanges = 0;
  bool listShown = false;       // as the host last heard (OnPopupShow)
  CefRect listReported;         // as the host last heard (OnPopupSize)
  std::vector<uint32_t> listPixels;
};

// The frame side for a view side at `scale`: rounded, at least 1, at most kMaxFrameSide.
int frameSide(int viewSide, float scale);

}  // namespace synthetic
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_SYNTHETICVIEW_H_
