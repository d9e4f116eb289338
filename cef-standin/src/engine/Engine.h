// How a browser's pixels are made: one interface, two engines (synthetic and chromium).
#ifndef TAVREL_STANDIN_ENGINE_ENGINE_H_
#define TAVREL_STANDIN_ENGINE_ENGINE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/internal/cef_types.h"
#include "include/internal/cef_types_wrappers.h"
#include "engine/TrustQuestions.h"

namespace cefstandin {

// File choosers and downloads: what a page asks the browser's client about its files.

// A file chooser the page opened (UTF-8 texts).
struct FileChooserRequest {
  cef_file_dialog_mode_t mode = FILE_DIALOG_OPEN;
  std::string title;
  std::string defaultPath;
  std::vector<std::string> acceptFilters;
};
// The client's answer to a file chooser: the chosen paths (UTF-8), or `chosen` false for a cancel.
// Run exactly once, on the UI thread, after the page's view may have closed.
using FileChooserAnswer = std::function<void(bool chosen, const std::vector<std::string>& paths)>;

// One download as the client sees it.
struct DownloadState {
  uint32_t id = 0;  // from nextDownloadId()
  std::string url;
  std::string suggestedName;  // from the page or server: never used as a path by itself
  std::string mimeType;
  std::string contentDisposition;
  std::string fullPath;       // the target the client chose; empty until then
  int64_t receivedBytes = 0;
  int64_t totalBytes = 0;     // 0 unknown
  int64_t currentSpeed = 0;   // bytes per second
  bool inProgress = true;
  bool complete = false;      // the file is at fullPath
  bool canceled = false;
  bool interrupted = false;   // failed; nothing of it was kept
};

// A runtime-wide download id, never 0 (any thread).
uint32_t nextDownloadId();

// The engine's side of one download; called by the host on the UI thread. After the download ended
// (or its view closed) both calls do nothing.
class DownloadControl {
 public:
  virtual ~DownloadControl() = default;
  // The target is chosen: the file ends up at `path` (absolute, UTF-8) once it is complete.
  virtual void setTarget(const std::string& path) = 0;
  // Cancels the download; nothing of it is kept.
  virtual void cancel() = 0;
};

// What a view reports about file choosers and downloads (UI thread). Kept apart from ViewHost's
// first methods and given defaults: a file chooser is cancelled, a download refused.
class FileQuestionsHost {
 public:
  virtual ~FileQuestionsHost() = default;
  virtual void fileChooser(const FileChooserRequest& request, FileChooserAnswer answer) {
    answer(false, {});
  }
  // A download began: the host chooses its target or cancels it through `control`, now or later.
  virtual void downloadBegins(const DownloadState& state,
                              std::shared_ptr<DownloadControl> control) {
    control->cancel();
  }
  // Bytes arrived, or it ended (complete, canceled or interrupted: the last update).
  virtual void downloadUpdated(const DownloadState& state) {}
};
// What a drag carries (CefDragData's values that engines use; UTF-8). A link, a fragment of text
// and HTML, and files, any of them empty.
struct DragPayload {
  std::string linkUrl;
  std::string linkTitle;
  std::string fragmentText;
  std::string fragmentHtml;
  std::string fragmentBaseUrl;
  std::vector<std::string> filePaths;  // absolute paths of the files dragged in
  std::vector<std::string> fileNames;  // their display names, parallel to filePaths
  bool empty() const {
    return linkUrl.empty() && fragmentText.empty() && fragmentHtml.empty() && filePaths.empty();
  }
};

class EngineView;
// What was under the mouse when the page asked for a context menu (CefContextMenuParams' values).
struct ContextMenuSpot {
  int x = 0;  // view coordinates
  int y = 0;
  uint32_t typeFlags = CM_TYPEFLAG_PAGE;  // cef_context_menu_type_flags_t
  std::string linkUrl;                    // UTF-8, empty for none
  std::string sourceUrl;                  // an image's or media element's URL
  cef_context_menu_media_type_t mediaType = CM_MEDIATYPE_NONE;
  std::string titleText;
  std::string selectionText;
  bool editable = false;
  uint32_t editFlags = CM_EDITFLAG_NONE;  // cef_context_menu_edit_state_flags_t
};

// CEF's frame edit commands.
enum class EditCommand { kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll };

// What a page may ask of, and report to, the browser that shows it. Implemented by the browser;
// every method runs on the UI thread and may call into the client's handlers.
class ViewHost : public FileQuestionsHost, public TrustQuestionsHost {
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
  // One whole-view frame of which only the `dirty` rectangles (frame pixels) differ from the frame
  // painted before; delivered to OnPaint with them. A host that cannot tell takes a whole frame.
  virtual void paintChanged(const void* bgra,
                            int width,
                            int height,
                            const std::vector<CefRect>& dirty) {
    (void)dirty;
    paint(bgra, width, height);
  }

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

  // What a page asks of the person in front of it, and the windows it opens and closes (the
  // client's JavaScript dialog and life-span handlers answer).

  // How a dialog ends: OK (true) or Cancel, and a prompt's text. Called at most once, on the UI
  // thread, now or later; after the view is closed or the dialog reset it may still be called and
  // must then do nothing.
  using DialogAnswer = std::function<void(bool success, const std::string& userInput)>;
  // The page opened an alert, confirm or prompt and waits for `answer`. Without a client that takes
  // it, the dialog is dismissed as a windowless browser does: an alert acknowledged, a confirm or
  // prompt cancelled (answer called before this returns).
  virtual void jsDialog(cef_jsdialog_type_t type, const std::string& originUrl,
                        const std::string& message, const std::string& defaultPrompt,
                        DialogAnswer answer) = 0;
  // The page's beforeunload handler asks whether to leave; success leaves. Without a client that
  // takes it the page is left (answer(true) before this returns).
  virtual void beforeUnloadDialog(const std::string& message, bool isReload,
                                  DialogAnswer answer) = 0;
  // The dialogs still open are gone (navigation, close): their answers no longer count.
  virtual void resetDialogState() = 0;

  // A page asks for a new window. `adopt` makes the engine view of the new window for the
  // browser that is to show it (its host); the view starts its load itself. Returns whether a
  // browser took the window: when false, the engine drops it.
  struct PopupRequest {
    std::string targetUrl;
    std::string targetFrameName;
    cef_window_open_disposition_t disposition = CEF_WOD_NEW_FOREGROUND_TAB;
    bool userGesture = false;
    CefPopupFeatures features;
  };
  using PopupViewFactory = std::function<std::unique_ptr<EngineView>(ViewHost& host)>;
  virtual bool popupRequested(const PopupRequest& request, PopupViewFactory adopt) = 0;
  // The page closed its own window (window.close()); the browser asks its client and closes.
  virtual void closeRequested() = 0;
  // Mouse extras (defaults do nothing). The tooltip (the title of the element under the mouse)
  // and the status text (the URL of the link under it) changed, empty when there is none; engines
  // call these only on a change.
  virtual void tooltipChange(const std::string& /*text*/) {}
  virtual void statusMessage(const std::string& /*text*/) {}
  // The page asked for a context menu at `spot` (a right click the page did not cancel).
  virtual void contextMenu(const ContextMenuSpot& /*spot*/) {}
  // The engines play the page's render process. A message its scripts send the browser process
  // (the message router's queries, wrapper/QueryMessages.h) goes to the client's
  // OnProcessMessageReceived; a renderer that died goes to OnRenderProcessTerminated.
  virtual void messageFromPage(CefRefPtr<CefProcessMessage> message) {}
  virtual void renderProcessTerminated() {}
  // The browser and main frame the page belongs to, for handlers that are handed them (resource
  // handlers); null from hosts that are no browser.
  virtual CefRefPtr<CefBrowser> cefBrowser() { return nullptr; }
  virtual CefRefPtr<CefFrame> cefMainFrame() { return nullptr; }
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
  // Drags out of the page, as StartDragging: the page began dragging `data` with the allowed
  // operations (cef_drag_operations_mask_t) at view point x, y. True: the host runs the drag and
  // ends it with the view's dragSourceEndedAt/dragSourceSystemDragEnded; false: the engine
  // cancels it (the default).
  virtual bool startDragging(const DragPayload& /*data*/,
                             uint32_t /*allowedOps*/,
                             int /*x*/,
                             int /*y*/) {
    return false;
  }
  // The operation the page accepts for the drag over it (UpdateDragCursor); engines call it
  // only when it changes during a drag.
  virtual void updateDragCursor(uint32_t /*operation*/) {}

  // The page's DevTools agent answers a method call of the browser's client (devToolsCall): the
  // "result" dictionary, or the "error" dictionary ({"code":..,"message":..}), as JSON text; an
  // event of a domain the client enabled; and the agent's loss (the page's target went: calls
  // still pending get no answer, enabled domains are forgotten).
  virtual void devToolsResult(int /*id*/, bool /*success*/, const std::string& /*json*/) {}
  virtual void devToolsEvent(const std::string& /*method*/, const std::string& /*paramsJson*/) {}
  virtual void devToolsDetached() {}
  // A result of the find in progress (EngineView::find): matches, the active one's rectangle (view
  // coordinates) and 1-based ordinal (0 none), and whether it is the last report of the request.
  virtual void findResult(int /*count*/, const CefRect& /*activeRect*/, int /*activeOrdinal*/,
                          bool /*finalUpdate*/) {}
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
  // Drags over the page (CefBrowserHost's DragTarget* and DragSource*; view coordinates,
  // operations as cef_drag_operations_mask_t). Enter starts a drag over the view with `data`; over,
  // leave and drop refer to it and do nothing without one. Engines without drags ignore them.
  virtual void dragTargetEnter(const DragPayload& /*data*/,
                               int /*x*/,
                               int /*y*/,
                               uint32_t /*modifiers*/,
                               uint32_t /*allowedOps*/) {}
  virtual void dragTargetOver(int /*x*/, int /*y*/, uint32_t /*modifiers*/, uint32_t /*allowedOps*/) {}
  virtual void dragTargetLeave() {}
  virtual void dragTargetDrop(int /*x*/, int /*y*/, uint32_t /*modifiers*/) {}
  // The drag the page started (ViewHost::startDragging) ended at x, y with `operation` (none:
  // cancelled), and then the system's drag ended; the page hears the outcome.
  virtual void dragSourceEndedAt(int /*x*/, int /*y*/, uint32_t /*operation*/) {}
  virtual void dragSourceSystemDragEnded() {}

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

  // Runs an edit command on the page's focused element or selection (default: nothing).
  virtual void editCommand(EditCommand /*command*/) {}
  // Puts `text` (UTF-8) on the clipboard the page's copy and paste use (default: nothing).
  virtual void copyText(const std::string& /*text*/) {}

  // The URL loaded or being loaded (UTF-8).
  virtual std::string url() const = 0;
  virtual bool isLoading() const = 0;

  virtual void close() = 0;

  // A message of the browser process for the page's render process (CefFrame::SendProcessMessage):
  // the message router's answers. Engines that play no renderer ignore it.
  virtual void messageToPage(CefRefPtr<CefProcessMessage> message) {}

  // A DevTools method call of the browser's client for the page's own agent (a session of its own:
  // the domains it enables are the client's). Answered through the host's devToolsResult, now or
  // later. False (the default): the engine has no agent, and the browser answers the method as
  // unknown.
  virtual bool devToolsCall(int /*id*/, const std::string& /*method*/,
                            const std::string& /*paramsJson*/) {
    return false;
  }

  // Zoom as a desktop browser's: the page lays out at the view size divided by `factor` (1.2 to
  // the power of CEF's zoom level) and draws at the view's size; the default ignores it.
  virtual void setZoomFactor(double /*factor*/) {}

  // Finds `text` (UTF-8) in the page: the matches are marked, the active one selected and scrolled
  // into view, and the host hears findResult. `findNext` moves to the next (`forward`) or previous
  // match of the same search, wrapping round; otherwise a new search starts at the first (or, not
  // `forward`, the last) match. stopFind ends it: the marks go, and with `clearSelection` the
  // selection too. The defaults find nothing (one final result of 0 matches).
  virtual void find(const std::string& /*text*/, bool /*forward*/, bool /*matchCase*/,
                    bool /*findNext*/, ViewHost& host) {
    host.findResult(0, CefRect(), 0, true);
  }
  virtual void stopFind(bool /*clearSelection*/) {}

  // Idle cost and sound (defaults: nothing). Hidden, the view paints nothing and its engine
  // stops producing frames (the browser also drops a paint already on its way); shown again, it
  // paints a whole frame at once. `framesPerSecond` (1..60) is the most frames painted a second.
  // Muted, the page's media elements and audio contexts are silent, those made later too.
  virtual void setHidden(bool /*hidden*/) {}
  virtual void setFrameRate(int /*framesPerSecond*/) {}
  virtual void setAudioMuted(bool /*muted*/) {}

  // Prints the page to the PDF file `path` (absolute, UTF-8) with `settings`, written whole through
  // a staging file beside it (PdfFile.h). `done` runs once on the UI thread, now or later, also
  // after close(): true when the file is in place, false when nothing was written (the page
  // ranges select no page, the file could not be written, the page went). The default prints
  // nothing.
  using PdfDone = std::function<void(bool ok)>;
  virtual void printToPdf(const std::string& /*path*/, const CefPdfPrintSettings& /*settings*/,
                          PdfDone done) {
    done(false);
  }
};

// One cookie of the runtime's store (CefCookie's values; texts UTF-8, times microseconds since
// 1601 as cef_basetime_t, 0 unknown).
struct CookieData {
  std::string name;
  std::string value;
  std::string domain;  // a leading "." for a domain cookie; the host alone for a host cookie
  std::string path;
  bool secure = false;
  bool httpOnly = false;
  int64_t creation = 0;
  int64_t lastAccess = 0;
  bool hasExpires = false;
  int64_t expires = 0;
  cef_cookie_same_site_t sameSite = CEF_COOKIE_SAME_SITE_UNSPECIFIED;
  cef_cookie_priority_t priority = CEF_COOKIE_PRIORITY_MEDIUM;
};

// The engine's cookie store, shared by all its pages as one profile's. Called on the UI thread;
// each answer runs once on the UI thread, now or later (also when the engine is gone: empty,
// false, 0). Arguments were checked by the caller (CefCookieManager).
class CookieStore {
 public:
  virtual ~CookieStore() = default;
  // All cookies (`url` empty), or those a request to `url` would send, HTTP-only ones only with
  // `includeHttpOnly`; longest path first, then oldest.
  using CookiesAnswer = std::function<void(std::vector<CookieData> cookies)>;
  virtual void visitCookies(const std::string& url, bool includeHttpOnly, CookiesAnswer done) {
    done({});
  }
  // Sets `cookie` as a response of `url` would (empty domain: a host cookie; empty path: "/").
  virtual void setCookie(const std::string& url, const CookieData& cookie,
                         std::function<void(bool ok)> done) {
    done(false);
  }
  // Deletes as CefCookieManager::DeleteCookies: `url` empty every cookie (of `name` when given);
  // otherwise the host's cookies (and with a name the domain cookies that URL sees too).
  virtual void deleteCookies(const std::string& url, const std::string& name,
                             std::function<void(int deleted)> done) {
    done(0);
  }
  virtual void flushCookies(std::function<void()> done) { done(); }
};

// One per running runtime; created by CefInitialize, shut down by CefShutdown (UI thread).
class Engine : public CookieStore {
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

// DevTools' answer to a method no domain has: {"code":-32601,"message":"'<method>' wasn't found"}.
std::string devToolsMethodNotFound(const std::string& method);

std::unique_ptr<Engine> createSyntheticEngine(const EngineConfig& config);
// Starts the engine's browser process; throws std::runtime_error with the reason when it cannot.
std::unique_ptr<Engine> createChromiumEngine(const EngineConfig& config);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_ENGINE_H_
