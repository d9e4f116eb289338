// The state of one synthetic view and the operations on it; the pattern it paints is documented in
// SyntheticEngine.h.
#ifndef TAVREL_STANDIN_ENGINE_SYNTHETICVIEW_H_
#define TAVREL_STANDIN_ENGINE_SYNTHETICVIEW_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "resource/ResourceLoads.h"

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

  // Page scripts: dialogs, leave-page questions, windows opened and closed, messages to the
  // opener (SyntheticPageScripts.cpp). Every script counts in kSlotScripts.
  void executeJavaScript(const std::string& code);
  // This view's page was opened by `openerView`'s page; it may post to it and close itself.
  void setOpener(std::weak_ptr<ViewCore> openerView);
  // A message another page posted to this one.
  void receiveMessage(const std::string& message);
  // Mouse extras (SyntheticMouse.cpp): edit commands on the text field, the clipboard they share
  // with the engine's other views, and what the pointer's region reports.
  void editCommand(EditCommand command);
  void copyText(const std::string& text);
  void setClipboard(std::shared_ptr<std::u16string> shared) { clipboard = std::move(shared); }
  const std::shared_ptr<std::u16string>& sharedClipboard() const { return clipboard; }
  // Queries of the message router (SyntheticQueries.cpp): a script that is a query trigger sends
  // or cancels a query; answers show in the title.
  void runQueryScript(const std::string& code);
  void messageToPage(const CefRefPtr<CefProcessMessage>& message);

  // Requests answered by the application's scheme handlers (SyntheticResources.cpp).
  // Loads `loadUrl` through its factory and returns true, or returns false when none is
  // registered for it.
  bool loadResource(cef_transition_type_t transition, const std::string& loadUrl);
  // Cancels the resource load in progress, if any.
  void cancelResource();
  // Questions of trust (SyntheticTrust.cpp): a permission or media script (true when `code` was
  // one), and the certificate and login questions a load asks before it commits (true: the load
  // waits for their answers and ends itself).
  bool runTrustScript(const std::string& code);
  bool loadBehindTrust(cef_transition_type_t transition, const std::string& loadUrl);
  // Input-method composition in the text field (SyntheticIme.cpp).
  void imeSetComposition(const std::string& composition);
  void imeCommitText(const std::string& committed);
  void imeFinishComposingText();
  void imeCancelComposition();

  // Drags into and out of the page (SyntheticDrag.cpp).
  void dragTargetEnter(const DragPayload& data, int x, int y, uint32_t allowedOps);
  void dragTargetOver(int x, int y, uint32_t allowedOps);
  void dragTargetLeave();
  void dragTargetDrop(int x, int y);
  void dragSourceEndedAt(uint32_t operation);
  void dragSourceSystemDragEnded();
  // Painting (SyntheticPaint.cpp).
  // Posts one paint unless one is already pending; the pending one will show the latest state.
  void requestPaint();
  // Like requestPaint, reporting the whole frame as changed (an invalidation).
  void requestWholePaint();
  // Hidden, no paint is made; shown again, a whole frame is painted.
  void setHidden(bool hide);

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

  // Drags (SyntheticDrag.cpp): a left press or release, and a move that may start dragging the
  // link; the operation the view accepts at x.
  void dragPress(int x, int y, cef_mouse_button_type_t button, bool mouseUp);
  void dragMove(int x, int y, uint32_t modifiers);
  uint32_t dragOperationAt(int x, uint32_t allowedOps) const;
  // Removes the composition from the text, if any.
  void dropComposition();
  // Tells the host the composition's range and character bounds (empty range without one).
  void reportComposition();

  void load(cef_transition_type_t transition);
  // The end of a load of `loadUrl`: committed with `status` and `title`, or failed with `error`.
  void endLoad(cef_transition_type_t transition, const std::string& loadUrl, cef_errorcode_t error,
               const std::string& errorText, int status, const std::string& title);
  // The login question of a load (after its certificate was accepted); true when it asks one.
  bool askLogin(cef_transition_type_t transition, const std::string& loadUrl);
  void goTo(int64_t index);
  // Reports the cursor of the region under (x, y) when it changed.
  void pointerAt(int x, int y);
  // SyntheticMouse.cpp: the tooltip and status text of the region under (x, y) (both empty for a
  // pointer that left), reported when they changed; the context menu a right press asks for.
  void hoverAt(int x, int y, bool left);
  void askContextMenu(int x, int y);
  // The text before an edit: kept for undo when the edit changed it.
  void edited(const std::u16string& before);
  int64_t slotValue(int slot) const;
  // The slots of page scripts (SyntheticPageScripts.cpp); 0 for other slots.
  int64_t pageScriptSlotValue(int slot) const;
  // Runs `leave` unless an armed leave-page question is refused; then only the refusal counts.
  void leavePage(bool isReload, std::function<void()> leave);
  // A dialog open on this page is gone (the page moved on or closed).
  void dropDialog();
  void paint();

  ViewHost* host;
  std::vector<uint32_t> pixels;
  bool paintPending = false;
  bool hidden = false;
  // What the last frame painted showed, to report exactly what the next one changes.
  struct Painted {
    bool valid = false;
    int width = 0;
    int height = 0;
    uint32_t background = 0;
    CefRect marker;  // empty: no marker
    uint32_t markerColour = 0;
    std::vector<uint32_t> dataRow;
  };
  Painted painted;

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
  bool textSelected = false;  // the whole text is selected (Select All until the next edit or click)
  std::vector<std::u16string> undoTexts;
  std::vector<std::u16string> redoTexts;
  std::shared_ptr<std::u16string> clipboard = std::make_shared<std::u16string>();
  std::string tooltip;
  std::string status;
  bool composing = false;        // the text from compositionStart on is a composition
  size_t compositionStart = 0;
  // Drags: the one over the view (entered, its data and last reported operation, -1 none yet),
  // a left press in the link region that may become a drag, and the page's own drag.
  bool dragInActive = false;
  DragPayload dragIn;
  int64_t dragCursor = -1;
  bool dragPressed = false;
  int dragPressX = 0;
  int dragPressY = 0;
  bool dragOutActive = false;
  uint32_t dragOutOperation = 0;
  int64_t submits = 0;

  std::vector<std::string> history;
  int64_t historyIndex = -1;
  cef_cursor_type_t cursor = CT_POINTER;
  int64_t scripts = 0;
  int64_t stopLoads = 0;

  // Page scripts.
  std::weak_ptr<ViewCore> opener;
  bool openedByPage = false;
  bool leavePageArmed = false;  // a beforeunload handler is set; every load disarms it
  std::string leavePageMessage;
  uint64_t dialogGeneration = 0;  // bumped when a dialog is answered or dropped
  bool dialogOpen = false;
  int64_t dialogsAnswered = 0;
  int64_t lastDialogSuccess = 0;
  int64_t lastDialogInputHash = 0;
  int64_t leavePagesRefused = 0;
  int64_t popupsTaken = 0;
  int64_t messagesReceived = 0;
  int64_t lastMessageHash = 0;
  // Queries: the document's id (a new one per load, so answers to an older document are dropped),
  // the last request id of the document, and its open queries (request id -> persistent).
  int documentId = 1;
  int lastRequestId = 0;
  std::map<int, bool> openQueries;

  // The resource load of the current document, while it runs (its thread holds it too).
  std::shared_ptr<resources::ResourceLoad> resourceLoad;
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

// A view for `host` whose page was opened by `openerView`'s page and loads `url` once the host has
// attached it (SyntheticEngine.cpp).
std::unique_ptr<EngineView> makePopupView(ViewHost& host, std::weak_ptr<ViewCore> openerView,
                                          const std::string& url);

// The frame side for a view side at `scale`: rounded, at least 1, at most kMaxFrameSide.
int frameSide(int viewSide, float scale);

}  // namespace synthetic
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_SYNTHETICVIEW_H_
