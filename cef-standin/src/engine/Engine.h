// How a browser's pixels are made: one interface, two engines (synthetic and chromium).
#ifndef TAVREL_STANDIN_ENGINE_ENGINE_H_
#define TAVREL_STANDIN_ENGINE_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/internal/cef_types.h"
#include "include/internal/cef_types_wrappers.h"

namespace cefstandin {

// What a page may ask of, and report to, the browser that shows it. Implemented by the browser;
// every method runs on the UI thread and may call into the client's handlers.
class ViewHost {
 public:
  virtual ~ViewHost() = default;

  // The render handler's view rectangle (device-independent pixels); never empty: an empty answer is
  // widened to at least 1x1.
  virtual CefRect viewRect() = 0;
  // The render handler's screen info; device scale 1 when it gives none (or a scale <= 0).
  virtual CefScreenInfo screenInfo() = 0;
  virtual bool rootScreenRect(CefRect& rect) = 0;
  virtual bool screenPoint(int viewX, int viewY, int& screenX, int& screenY) = 0;

  // One whole-view frame: width x height BGRA pixels (view size times the device scale), rows top to
  // bottom, no padding. Delivered to OnPaint as PET_VIEW before this returns.
  virtual void paint(const void* bgra, int width, int height) = 0;

  // The engine view's canGoBack()/canGoForward() are read for OnLoadingStateChange, so a view
  // updates its history before it reports a loading state.
  virtual void loadingStateChange(bool isLoading) = 0;
  virtual void loadStart(cef_transition_type_t transition) = 0;
  virtual void loadEnd(int httpStatusCode) = 0;
  virtual void loadError(cef_errorcode_t code, const std::string& errorText,
                         const std::string& failedUrl) = 0;

  // What the page shows about itself (UTF-8); the host reports each call, changed or not.
  virtual void addressChange(const std::string& url) = 0;
  virtual void titleChange(const std::string& title) = 0;
  // The cursor over the view; engines call this only when the type changes.
  virtual void cursorChange(cef_cursor_type_t type) = 0;

  // A popup widget of the page (a dropdown list), as OnPopupShow, OnPopupSize and
  // OnPaint(PET_POPUP): shown or hidden, its rectangle in view coordinates (device-independent),
  // and its pixels (its rectangle's size times the device scale, BGRA like paint()).
  virtual void popupShow(bool /*show*/) {}
  virtual void popupSize(const CefRect& /*rect*/) {}
  virtual void paintPopup(const void* /*bgra*/, int /*width*/, int /*height*/) {}

  // The input-method composition's range in the focused element's text (UTF-16 offsets) and the
  // view rectangle (device-independent) of each of its characters, as
  // OnImeCompositionRangeChanged.
  virtual void imeCompositionRangeChanged(uint32_t /*from*/,
                                          uint32_t /*to*/,
                                          const std::vector<CefRect>& /*characterBounds*/) {}
};

// The page of one browser inside an engine. Created, called and destroyed on the UI thread. After
// close() (or destruction) it calls its host no more.
class EngineView {
 public:
  virtual ~EngineView() = default;

  // Loads `url` (UTF-8) into the main frame, with the load events.
  virtual void navigate(const std::string& url) = 0;
  virtual void reload(bool ignoreCache) = 0;
  // The view rectangle or screen may have changed: ask the host again and repaint.
  virtual void resized() = 0;
  // Repaint the whole view.
  virtual void invalidate() = 0;
  virtual void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) = 0;
  virtual void mouseClick(int x, int y, uint32_t modifiers, cef_mouse_button_type_t button,
                          bool mouseUp, int clickCount) = 0;
  virtual void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) = 0;
  // Keyboard input goes to the page's focused element, as the page's own keyboard would send it.
  virtual void keyEvent(const CefKeyEvent& event) = 0;
  // The host's view gained (true) or lost the keyboard focus.
  virtual void setFocus(bool focus) = 0;

  // Input-method composition for the focused element (UTF-8 text, UTF-16 offsets; `hasReplacement`
  // false: the selection is replaced). Engines without input methods ignore them.
  virtual void imeSetComposition(const std::string& /*text*/,
                                 uint32_t /*selectionFrom*/,
                                 uint32_t /*selectionTo*/,
                                 bool /*hasReplacement*/,
                                 uint32_t /*replacementFrom*/,
                                 uint32_t /*replacementTo*/) {}
  virtual void imeCommitText(const std::string& /*text*/) {}
  virtual void imeFinishComposingText(bool /*keepSelection*/) {}
  virtual void imeCancelComposition() {}

  // History of the main frame. goBack/goForward load the neighbouring entry, with the load events,
  // and do nothing when there is none.
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  // Stops the load in progress, if any.
  virtual void stopLoad() = 0;
  // Runs `code` (UTF-8) in the page; `scriptUrl` and `startLine` name it in the page's error
  // reports. Nothing is reported back.
  virtual void executeJavaScript(const std::string& code,
                                 const std::string& scriptUrl,
                                 int startLine) = 0;

  // The URL loaded or being loaded (UTF-8).
  virtual std::string url() const = 0;
  virtual bool isLoading() const = 0;

  virtual void close() = 0;
};

// One per running runtime; created by CefInitialize, shut down by CefShutdown (UI thread).
class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* name() const = 0;
  // The page of a new browser. The browser calls navigate() with the initial URL right after.
  virtual std::unique_ptr<EngineView> createView(ViewHost& host) = 0;
  // Called once, after every view has been closed; releases processes, threads and files.
  virtual void shutdown() = 0;
};

struct EngineConfig {
  std::string extractionDir;   // resources_dir_path, UTF-8
  std::string subprocessPath;  // browser_subprocess_path, UTF-8
};

std::unique_ptr<Engine> createSyntheticEngine(const EngineConfig& config);
// Starts the engine's browser process; throws std::runtime_error with the reason when it cannot.
std::unique_ptr<Engine> createChromiumEngine(const EngineConfig& config);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_ENGINE_H_
