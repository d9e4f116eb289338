// Geometry, loads and input of a synthetic view: what changes its state. Painting is in
// SyntheticPaint.cpp.
#include "engine/SyntheticView.h"

#include <algorithm>
#include <cmath>

#include "engine/SyntheticEngine.h"
#include "include/base/cef_logging.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Windows virtual key codes the text field acts on.
constexpr int kBackspace = 0x08;
constexpr int kEnter = 0x0D;

// Each button's bit in `buttons`; an unknown button gives 0 and leaves the mask unchanged.
uint32_t buttonBit(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return 1;
    case MBT_MIDDLE:
      return 2;
    case MBT_RIGHT:
      return 4;
  }
  return 0;
}

}  // namespace

void ViewCore::askGeometry() {
  // `keep` holds this core alive through the host calls below, and `host` is checked again after
  // each one, since a call may close the view.
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!host)
    return;
  const CefScreenInfo screen = host->screenInfo();
  // A zero, negative, NaN or infinite scale falls back to 1.
  scale = screen.device_scale_factor > 0 && std::isfinite(screen.device_scale_factor)
              ? screen.device_scale_factor
              : 1.0f;
  if (!host)
    return;
  const CefRect rect = host->viewRect();
  viewWidth = std::max(1, rect.width);
  viewHeight = std::max(1, rect.height);
  if (!host)
    return;
  CefRect root;
  if (host->rootScreenRect(root)) {
    rootX = root.x;
    rootY = root.y;
  } else {
    rootX = rootY = 0;
  }
  const int width = frameSide(viewWidth, scale);
  const int height = frameSide(viewHeight, scale);
  // The warning is logged only when a side is clamped and the frame size changed, so repeated
  // geometry queries at the same clamped size log it once.
  if ((width == kMaxFrameSide || height == kMaxFrameSide) &&
      (width != frameWidth || height != frameHeight)) {
    LOG(WARNING) << "view " << viewWidth << "x" << viewHeight << " at scale " << scale
                 << " exceeds the largest frame; painting " << width << "x" << height;
  }
  frameWidth = width;
  frameHeight = height;
}

void ViewCore::navigate(const std::string& newUrl) {
  // An armed leave-page question defers the navigation; the callback holds only a weak pointer, so
  // it does nothing once the core is gone.
  if (leavePageArmed) {
    std::weak_ptr<ViewCore> weak = weak_from_this();
    leavePage(false, [weak, newUrl] {
      if (std::shared_ptr<ViewCore> core = weak.lock())
        core->navigate(newUrl);
    });
    return;
  }
  // Forward entries are dropped: history [a, b, c] at index 0, navigating to d, gives [a, d] at
  // index 1; from the initial index -1 the history is emptied first.
  history.resize(static_cast<size_t>(historyIndex + 1));
  history.push_back(newUrl);
  historyIndex = static_cast<int64_t>(history.size()) - 1;
  url = newUrl;
  load(TT_EXPLICIT);
}

void ViewCore::goBack() {
  if (canGoBack())
    goTo(historyIndex - 1);
}

void ViewCore::goForward() {
  if (canGoForward())
    goTo(historyIndex + 1);
}

void ViewCore::goTo(int64_t index) {
  if (leavePageArmed) {
    std::weak_ptr<ViewCore> weak = weak_from_this();
    leavePage(false, [weak, index] {
      if (std::shared_ptr<ViewCore> core = weak.lock())
        core->goTo(index);
    });
    return;
  }
  // The index is not checked here; goBack and goForward check it through canGoBack and
  // canGoForward.
  historyIndex = index;
  url = history[static_cast<size_t>(index)];
  load(static_cast<cef_transition_type_t>(TT_EXPLICIT | TT_FORWARD_BACK_FLAG));
}

void ViewCore::stopLoad() {
  // Only counts the request and repaints; loading and the load's state are left as they are.
  ++stopLoads;
  requestPaint();
}

void ViewCore::reload(bool ignoreCache) {
  if (leavePageArmed) {
    std::weak_ptr<ViewCore> weak = weak_from_this();
    leavePage(true, [weak, ignoreCache] {
      if (std::shared_ptr<ViewCore> core = weak.lock())
        core->reload(ignoreCache);
    });
    return;
  }
  ++(ignoreCache ? reloadsIgnoringCache : reloads);
  load(TT_RELOAD);
}

void ViewCore::load(cef_transition_type_t transition) {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  std::string errorText;
  // Classified before any state changes; the result is used only at the end, when neither a
  // handler nor a trust question takes the load.
  const cef_errorcode_t error = classifyUrl(url, errorText);
  // The URL as it is now: a handler may navigate again from inside a callback.
  const std::string loadUrl = url;
  // Everything tied to the old document is reset before the host hears of the new load.
  text.clear();
  // A new document: its dialogs and leave-page handler went with the old one.
  leavePageArmed = false;
  dropDialog();
  textSelected = false;
  undoTexts.clear();
  redoTexts.clear();
  dragPressed = false;
  // A new document: the old one's queries are gone with it.
  ++documentId;
  lastRequestId = 0;
  openQueries.clear();
  cancelResource();
  composing = false;
  listRows = selectRows(loadUrl);
  listOpen = false;
  selectedRow = highlightedRow = 0;
  selectChanges = 0;
  loading = true;
  if (host)
    host->loadingStateChange(true);
  if (host)
    host->addressChange(loadUrl);
  // A registered scheme handler takes precedence; trust questions are asked only for URLs
  // classified valid; otherwise the load ends at once with status 200.
  if (host && loadResource(transition, loadUrl))
    return;  // the load ends once the handler has answered
  if (error == ERR_NONE && host && loadBehindTrust(transition, loadUrl))
    return;  // the load ends once its questions are answered
  endLoad(transition, loadUrl, error, errorText, 200, pageTitle(loadUrl));
}

void ViewCore::endLoad(cef_transition_type_t transition, const std::string& loadUrl,
                       cef_errorcode_t error, const std::string& errorText, int status,
                       const std::string& title) {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  // A commit reports loadStart, titleChange and loadEnd; a failure reports only loadError, and
  // loadResult holds the status or the error code.
  if (error == ERR_NONE) {
    loadResult = status;
    if (host)
      host->loadStart(transition);
    if (host)
      host->titleChange(title);
    if (host)
      host->loadEnd(status);
  } else {
    loadResult = error;
    if (host)
      host->loadError(error, errorText, loadUrl);
  }
  // Both outcomes clear loading and tell the host, then repaint.
  loading = false;
  if (host)
    host->loadingStateChange(false);
  requestPaint();
}

void ViewCore::pointerAt(int x, int y) {
  const cef_cursor_type_t type = cursorAt(x, y, viewWidth, viewHeight);
  if (type == cursor)
    return;
  cursor = type;
  if (host)
    host->cursorChange(type);
}

void ViewCore::mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  mouseX = x;
  mouseY = y;
  lastModifiers = modifiers;
  mouseInside = !mouseLeave;
  // When the pointer leaves, the dropdown, the cursor and drags are not updated; hoverAt still
  // runs to clear the tooltip and status.
  if (!mouseLeave) {
    selectMouseMove(x, y);
    pointerAt(x, y);
  }
  hoverAt(x, y, mouseLeave);
  requestPaint();
  if (!mouseLeave)
    dragMove(x, y, modifiers);
}

void ViewCore::mouseClick(int x,
                          int y,
                          uint32_t modifiers,
                          cef_mouse_button_type_t button,
                          bool mouseUp,
                          int clickCount) {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  mouseX = x;
  mouseY = y;
  lastModifiers = modifiers;
  lastClickCount = clickCount;
  mouseInside = true;
  // The dropdown sees the click before the cursor, drag and hover updates.
  selectMouseClick(x, y, button, mouseUp);
  pointerAt(x, y);
  dragPress(x, y, button, mouseUp);
  hoverAt(x, y, false);
  if (!mouseUp && button == MBT_LEFT)
    textSelected = false;  // a click puts the caret into the text
  if (mouseUp) {
    buttons &= ~buttonBit(button);
  } else {
    ++presses;
    buttons |= buttonBit(button);
    int screenX = 0;
    int screenY = 0;
    // The screen point is asked only on a press; it reads (0, 0) when the host cannot convert.
    if (host && host->screenPoint(x, y, screenX, screenY)) {
      screenPointX = screenX;
      screenPointY = screenY;
    } else {
      screenPointX = screenPointY = 0;
    }
    if (button == MBT_RIGHT)
      askContextMenu(x, y);
  }
  requestPaint();
}

void ViewCore::mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  selectMouseWheel(x, y);
  pointerAt(x, y);
  mouseX = x;
  mouseY = y;
  lastModifiers = modifiers;
  // Scrolling accumulates in 64 bits with no bounds.
  scrollX += deltaX;
  scrollY += deltaY;
  requestPaint();
}

void ViewCore::keyEvent(const CefKeyEvent& event) {
  ++keyEvents;
  lastKey = event;
  const std::u16string before = text;
  // An open dropdown may take the key first; otherwise only a focused field edits, though the key
  // is still counted and recorded.
  if (!selectKey(event) && focused) {
    const bool down = event.type == KEYEVENT_RAWKEYDOWN || event.type == KEYEVENT_KEYDOWN;
    if (event.type == KEYEVENT_CHAR || event.type == KEYEVENT_KEYDOWN) {
      const char16_t unit = event.character;
      // KEYEVENT_KEYDOWN as well as KEYEVENT_CHAR inserts its character; control units and DEL are
      // skipped, and the text stops growing at kMaxTextUnits.
      if (unit >= 0x20 && unit != 0x7F && text.size() < kMaxTextUnits) {
        if (textSelected)
          text.clear();  // typing replaces the selection
        text.push_back(unit);
      }
    }
    if (down && event.windows_key_code == kBackspace) {
      if (textSelected)
        text.clear();
      else if (!text.empty())
        text.pop_back();
    } else if (down && event.windows_key_code == kEnter) {
      ++submits;
    }
  }
  // Called for every key event; per its comment the old text is kept for undo only when it
  // changed.
  edited(before);
  requestPaint();
}

void ViewCore::setFocus(bool focus) {
  focused = focus;
  requestPaint();
}

}  // namespace synthetic
}  // namespace cefstandin
