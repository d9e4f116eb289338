// The page of one browser on the chromium engine: a Chromium page target and its flat session.
//
// The class is spread over files by concern:
//   ChromiumPage.cpp  session set-up, command queueing, navigation, input, close
//   PageFrames.cpp    geometry and device metrics, the screencast, painting frames
//   PageEvents.cpp    the session's DevTools events: loads, errors, dialogs, crashes
//   PageHistory.cpp   history, stopping, scripts, and what the page shows: address, title, cursor
//   PageFiles.cpp     file choosers and downloads
//   PageMouse.cpp     tooltips, status text and context menus from the mouse reporter, edit
//                     commands
//   PageQueries.cpp   the message router's renderer side: window.cefQuery and its answers
//   PageResources.cpp requests of the application's schemes, through Fetch interception
//   PageIme.cpp       input-method composition
//   PageSelect.cpp    dropdowns: the open <select>'s list (SelectPopup) and the input it takes
//   PageClipboard.cpp copy, cut and paste through the desktop's clipboard (DesktopClipboard)
//   PageTrust.cpp     permissions, logins and certificate errors asked of the client
//   PageDrag.cpp      drags into the page and out of it
//   PageDevTools.cpp  the client's own DevTools session: method calls, results and events
//   PageFind.cpp      finding text: a main-world script marks, selects and scrolls to matches
//   PageIdle.cpp      hidden pages, the frame rate, and muted audio
//   PagePdf.cpp       printing to PDF through a DevTools stream
#ifndef TAVREL_STANDIN_CHROMIUM_CHROMIUMPAGE_H_
#define TAVREL_STANDIN_CHROMIUM_CHROMIUMPAGE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium/DesktopClipboard.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/FrameClock.h"
#include "chromium/FrameDecoding.h"
#include "chromium/FramePipeline.h"
#include "chromium/KeyMapping.h"
#include "chromium/PageFiles.h"
#include "chromium/SelectPopup.h"
#include "chromium/Targets.h"
#include "engine/Engine.h"
#include "resource/ResourceLoads.h"

namespace cefstandin {

// The load error texts of pages whose renderer or whole Chromium is gone.
constexpr const char kPageCrashedText[] = "the page crashed";
constexpr const char kEngineFailedText[] = "Chromium could not be restarted";
constexpr const char kEngineNotStartedText[] = "Chromium could not be started";
// The main-world binding of the permission script (PageTrust.cpp).
extern const char kPermissionBinding[];

// What every page of one Chromium shares. Immutable; a restarted Chromium comes with a new one.
struct EngineContext {
  enum class FrameSource {
    kScreencast,  // Page.startScreencast, frames acknowledged on arrival
    kBeginFrame,  // HeadlessExperimental.beginFrame at the display rate and right after input
  };
  std::shared_ptr<DevToolsConnection> connection;
  std::shared_ptr<FrameDecoder> decoder;
  FrameSource source = FrameSource::kScreencast;
  std::shared_ptr<FrameClock> clock;  // ticks the pages' begin-frame sources
  std::string format;                 // of screencast frames: "png" or "jpeg"
  int decodeParallel = 1;             // frames of one page decoded at once
  std::shared_ptr<TargetInfoRoutes> targetRoutes;
  std::string downloadDir;  // where Chromium saves downloads (inside the private profile)
  // The desktop's clipboard; the engine's for its whole run, so it outlives restarts.
  std::shared_ptr<DesktopClipboard> clipboard;
};

// Created, used and closed on the UI thread; the reader and decoder threads reach it only through
// weak references and UI tasks.
class ChromiumPage : public std::enable_shared_from_this<ChromiumPage> {
 public:
  // `host` must stay valid until close().
  ChromiumPage(ViewHost& host, std::shared_ptr<const EngineContext> context);

  ChromiumPage(const ChromiumPage&) = delete;
  ChromiumPage& operator=(const ChromiumPage&) = delete;

  // Creates the target and attaches to it; commands wait in `waiting` until the session is ready.
  void start();
  // Instead of start(): shows the existing page target `target` (a popup a browser took) and loads
  // `popupUrl` into it again once attached, so its load events and the page reporter are in place
  // (the page keeps its opener). PagePopups.cpp.
  void adopt(const std::string& target, const std::string& popupUrl);

  // EngineView operations (UI thread):
  void navigate(const std::string& newUrl);
  void reload(bool ignoreCache);
  void resized();
  void invalidate();
  // Zoom (PageFrames.cpp): the page lays out at the view size divided by `factor`, with a device
  // scale `factor` times the view's, so its frames keep the view's size and stay sharp.
  void setZoomFactor(double factor);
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
  // Input-method composition (PageIme.cpp).
  void imeSetComposition(const std::string& text,
                         uint32_t selectionFrom,
                         uint32_t selectionTo,
                         bool hasReplacement,
                         uint32_t replacementFrom,
                         uint32_t replacementTo);
  void imeCommitText(const std::string& text);
  void imeFinishComposingText(bool keepSelection);
  void imeCancelComposition();
  // Reports the composition's character bounds, measured by a script of the page (PageIme.cpp).
  void measureComposition(int selectionEnd, const std::string& text);
  // Drags into and out of the page (PageDrag.cpp).
  void dragTargetEnter(const DragPayload& data,
                       int x,
                       int y,
                       uint32_t modifiers,
                       uint32_t allowedOps);
  void dragTargetOver(int x, int y, uint32_t modifiers, uint32_t allowedOps);
  void dragTargetLeave();
  void dragTargetDrop(int x, int y, uint32_t modifiers);
  void dragSourceEndedAt(int x, int y, uint32_t operation);
  void dragSourceSystemDragEnded();

  const std::string& currentUrl() const { return url; }
  bool isLoading() const { return loading; }

  // History, loading and scripts (PageHistory.cpp).
  void goBack();
  void goForward();
  bool canGoBack() const { return historyIndex > historyFloor && historyFloor >= 0; }
  bool canGoForward() const { return historyIndex >= 0 && historyIndex + 1 < historyCount; }
  void stopLoad();
  void executeJavaScript(const std::string& code, const std::string& scriptUrl, int startLine);

  // Mouse extras (PageMouse.cpp): edit commands as Chromium's editing commands; text put on the
  // desktop's clipboard without the page seeing it (PageClipboard.cpp).
  void editCommand(EditCommand command);
  void copyText(const std::string& text);
  // An answer of the message router for the page's script (PageQueries.cpp).
  void messageToPage(const CefRefPtr<CefProcessMessage>& message);

  // Finding text (PageFind.cpp), reported through the host's findResult.
  void find(const std::string& text, bool forward, bool matchCase, bool findNext);
  void stopFind(bool clearSelection);
  // Printing to PDF (PagePdf.cpp); `done` runs on the UI thread whatever happens.
  void printToPdf(const std::string& path, const CefPdfPrintSettings& settings,
                  EngineView::PdfDone done);

  // Idle cost and sound (PageIdle.cpp). Hidden: no screencast and the page's visibility hidden
  // (no animation frames, no rendering); shown: visible again and a whole frame at once.
  void setHidden(bool hide);
  void setFrameRate(int framesPerSecond);
  void setAudioMuted(bool muted);

  // The client's DevTools method call, answered through the host (PageDevTools.cpp).
  void devToolsCall(int id, const std::string& method, const std::string& paramsJson);

  // Closes the target; the host hears nothing more from this page.
  void close();

  // Chromium was (re)started: a fresh target on `fresh`, showing the last URL again. Also how a
  // page made while the engine's first Chromium was starting gets its first target.
  void restart(std::shared_ptr<const EngineContext> fresh);
  // Chromium is gone for good: a load error (`text`, one of the texts above) for the current URL
  // when `report`, and one for every later navigation.
  void engineFailed(bool report, const char* text = kEngineFailedText);

  // File choosers and downloads (PageFiles.cpp). Reports a download's state to the host.
  void downloadUpdated(const DownloadState& state);

 private:
  void fileChooserOpened(const nlohmann::json& params);
  void askForFiles(int backendNodeId, bool multiple, const nlohmann::json& attributes);
  void downloadEvent(const std::string& method, const nlohmann::json& params);
  // Cancels every running download without a report (the page closes or its Chromium is gone).
  void abandonDownloads();

  // The client's DevTools session (PageDevTools.cpp). Calls wait in `devToolsQueue` until it is
  // attached; a restart or a dead engine drops it (the host hears the agent detach).
  void attachDevToolsSession();
  void devToolsSessionAttached(const std::string& session, const std::string& error);
  void flushDevToolsQueue();
  void dropDevToolsSession();

  // PageIdle.cpp: a new target takes the page's visibility and mute; the screencast's share of
  // the compositor's frames for the frame rate.
  void applyIdleState();
  void sendIdle(const char* method, const nlohmann::json& params,
                DevToolsConnection::ResultCallback callback);
  void hidePage();
  int everyNthFrame() const;
  void installAudioMute();

  // Session (ChromiumPage.cpp).
  void attached(const std::string& target, const std::string& session);
  void ready();
  // Sends an Input.dispatchMouseEvent; with begin frames, a frame follows it.
  void sendInput(const nlohmann::json& mouseEvent);
  // Sends now, or once the session is ready; commands keep their order either way.
  void sendOnSession(const std::string& method,
                     const nlohmann::json& params,
                     DevToolsConnection::ResultCallback callback = nullptr);

  // Frames (PageFrames.cpp).
  void readGeometry();
  nlohmann::json metrics() const;
  void applyMetrics();
  // Starts the screencast, or asks the begin-frame source for a frame now.
  void ensureScreencast();
  // UI thread: paints the newest decoded frame of `frames`.
  void paintNewest();
  void framed(DecodedFrame& frame);
  void repaintLastFrame();

  // Events (PageEvents.cpp).
  // Reader thread: frames are acknowledged at once and go to `frames`, every other event to the
  // UI thread, in order. Events of an older target (before a restart) are dropped on the UI thread.
  static DevToolsConnection::EventHandler eventRouter(
      std::weak_ptr<ChromiumPage> weak,
      std::shared_ptr<DevToolsConnection> connection,
      std::shared_ptr<FrameStream> frames,
      const std::string& sessionId,
      uint64_t generation);
  void crashed();
  // Dialogs (PageDialogs.cpp): a JavaScript dialog or leave-page question opened; one closed.
  void dialogOpening(const nlohmann::json& params);
  // The host navigates while a dialog waits: Chromium would not navigate until it is closed, so it
  // is dismissed (a leave-page question answered "leave") and its question withdrawn, as CEF does.
  void dismissDialogForNavigation();
  void dialogClosed();
  // Popups (PagePopups.cpp): a window the page is about to open, and the target it became.
  void windowOpening(const nlohmann::json& params);
  void popupCreated(const nlohmann::json& targetInfo);
  void handleEvent(const std::string& method, const nlohmann::json& params);
  void setLoading(bool value);
  bool isMainFrame(const nlohmann::json& params) const;
  void committed(const nlohmann::json& frame);
  void loaded(const std::string& loaderId);
  // A main-frame navigation failed; reported once per navigation whichever report comes first.
  void failed(const std::string& loaderId,
              const std::string& errorText,
              const std::string& failedUrl);
  void navigationFailed(const std::string& loaderId,
                        const std::string& failedUrl,
                        const std::string& protocolError,
                        const std::string& errorText);
  // Main-frame loading stopped: reported once the history is known again, so that
  // OnLoadingStateChange carries the history as it now is.
  void stoppedLoading();

  // History and display (PageHistory.cpp).
  // Asks Chromium for the navigation history; asks again up to `retries` times while it cannot
  // answer.
  void refreshHistory(int retries);
  // `retriesLeft` is -1 for an answer, else the retries left after a failed request.
  void historyAnswered(const nlohmann::json& history, int retriesLeft);
  // Moves `offset` entries through the history, as far as it goes.
  void walkHistory(int offset);
  // Reports the address or title when it differs from the one reported last.
  void reportAddress(const std::string& address);
  void reportTitle(const std::string& title);
  void targetInfoChanged(const nlohmann::json& params);
  void cursorReported(const std::string& css);

  // Mouse reporter (PageMouse.cpp): sets up its binding and script on a new session (the commands
  // count in `left` of attached()), and reads its messages.
  void addMouseReporter(const std::function<void(const char*, const nlohmann::json&)>& send);
  void mouseReported(const std::string& payload);
  // Dispatches Chromium's editing command `name` with a key event nobody typed.
  void sendEditingCommand(const std::string& name);
  // Queries (PageQueries.cpp): the binding and script of every document; the binding's calls.
  void installQueries();
  void queryBindingCalled(const nlohmann::json& params);

  // Resources (PageResources.cpp): Fetch.enable with the registered patterns when they changed
  // since this target last heard; a paused request answered by its scheme handler.
  void updateInterception();
  void requestPaused(const nlohmann::json& params);
  void cancelResourceLoads();
  // Questions of trust (PageTrust.cpp): the set-up of a new session (sent in order before any
  // navigation), the permission script's binding calls, Fetch.authRequired and
  // Security.certificateError.
  static constexpr int kTrustSetupCommands = 4;
  void installTrust(const std::function<void(const char*, const nlohmann::json&)>& send);
  void permissionBindingCalled(const nlohmann::json& params);
  void authRequired(const nlohmann::json& params);
  void certificateError(const nlohmann::json& params);
  // Dropdowns (PageSelect.cpp).
  // The select script's report; `contextId` is the execution context of its world.
  void selectReported(const std::string& payload, int contextId);
  // Closes the open list, if any; with `tellPage` the page's script hears it closed unchosen.
  void closeSelectPopup(bool tellPage);
  // The list ended by itself: chosen (optionIndex >= 0) or cancelled.
  void selectPopupFinished(int optionIndex);
  // Input while a list is open; true when the event is the list's (or closed it and is spent).
  bool selectMouseMove(int x, int y, uint32_t modifiers);
  bool selectMouseClick(int x, int y, uint32_t modifiers, cef_mouse_button_type_t button,
                        bool mouseUp, int clickCount);
  bool selectMouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY);
  bool selectKeyEvent(const CefKeyEvent& event);
  // Clipboard (PageClipboard.cpp): the reporter's binding and script on a new session; its
  // messages, `contextId` being the execution context of the world that sent one.
  void installClipboard();
  void clipboardReported(const std::string& payload, int contextId);
  // Drags (PageDrag.cpp): the reporter and interception of a new session, one drag event with
  // the drag's data, the reporter's drop effect, a drag the page started, and its cancel.
  void installDrags();
  void dispatchDrag(const char* type, int x, int y, uint32_t modifiers);
  void dragReported(const std::string& dropEffect);
  void dragIntercepted(const nlohmann::json& params);
  void endDragOut();

  ViewHost* host;  // null once closed
  // Counts dialogs: an answer for an older one (closed meanwhile by a navigation) is not sent.
  uint64_t dialogGeneration = 0;
  bool dialogOpen = false;
  bool dialogIsLeavePage = false;  // the open dialog is a leave-page question
  // Page.windowOpen events whose target has not come yet (oldest first, a few at most).
  std::vector<nlohmann::json> windowsOpening;
  // Set by adopt(): start() attaches to this target instead of creating one.
  std::string adoptedTarget;

  // Only on the UI thread.
  std::shared_ptr<const EngineContext> context;
  uint64_t generation = 0;  // counts targets: a restart or failure makes older events stale
  bool engineDead = false;
  const char* engineDeadText = kEngineFailedText;  // the load error text while engineDead
  bool closed = false;
  std::string targetId;
  std::string sessionId;
  bool sessionReady = false;                   // set up; commands go out at once
  std::vector<std::function<void()>> waiting;  // commands sent once the session is ready
  KeyEventMapper keys;

  // Frames.
  int viewWidth = 1, viewHeight = 1;          // the host's view rectangle
  int viewportWidth = 1, viewportHeight = 1;  // what Chromium lays out: the view, capped
  float scale = 1;
  double zoomFactor = 1;
  // What the page lays out at: the viewport divided by the zoom factor.
  int layoutWidth() const;
  int layoutHeight() const;
  int frameWidth = 1, frameHeight = 1;
  int screenWidth = 0, screenHeight = 0;
  bool screencastOn = false;
  bool screencastStarting = false;
  std::shared_ptr<FrameStream> frames;            // of the current target; null while there is none
  std::shared_ptr<BeginFrameSource> beginFrames;  // of the current target with kBeginFrame
  BgraImage lastFrame;                            // repainted on invalidate()
  bool hidden = false;
  int framesPerSecond = 0;  // 0: every frame
  // Showing a page hidden through its lifecycle takes the focus emulation (the only way the
  // protocol makes it visible again), which must then stay on: turned off, the page is hidden.
  bool visibleByEmulation = false;
  bool audioMuted = false;
  std::string audioScript;  // identifier of the mute script of new documents; empty: none

  // Loads.
  std::string mainFrameId;
  std::string url;
  bool loading = false;
  cef_transition_type_t transition = TT_EXPLICIT;
  std::string committedLoader;
  bool committedErrorPage = false;
  bool loadEndSent = false;
  std::map<std::string, std::string> documentRequests;  // requestId -> URL
  std::map<std::string, int> documentStatus;            // loaderId -> HTTP status
  std::set<std::string> reportedFailures;
  // Requests whose certificate the client refused, by URL: the error ("net::ERR_CERT_...") their
  // aborted load reports (PageTrust.cpp).
  std::map<std::string, std::string> refusedCertificates;

  // History, as Chromium last answered. Entries below `historyFloor` (the target's own first
  // about:blank) are not the browser's; -1 while unknown.
  int historyIndex = -1;
  int historyCount = 0;
  int historyFloor = -1;
  int historyRequests = 0;         // Page.getNavigationHistory asked and not yet answered
  bool stopAfterHistory = false;   // loading stopped while the history was being asked

  // Resources: the registry generation the target intercepts for (none yet: never enabled), and
  // the loads running for paused requests, by request id.
  uint64_t interceptedGeneration = 0;
  std::map<std::string, std::shared_ptr<resources::ResourceLoad>> resourceLoads;

  // What the host heard last.
  std::string reportedAddress;
  std::string reportedTitle;
  cef_cursor_type_t reportedCursor = CT_POINTER;

  // Running downloads by GUID.
  std::map<std::string, std::shared_ptr<ChromiumDownload>> downloads;
  std::string reportedTooltip;
  std::string reportedStatus;
  // The open dropdown list, if any, and the select script's execution context.
  std::shared_ptr<SelectPopup> selectPopup;
  int selectContext = 0;
  bool swallowRelease = false;  // the press that closed a list was spent; so is its release

  // The input method's composition as last set; empty when none.
  std::string compositionText;

  // Drags: the last pointer position the host sent (where a page's drag starts), the drag over
  // the page and the operation last reported for it (-1: none yet), and whether a drag the page
  // started is still running.
  int pointerX = 0, pointerY = 0;
  DragPayload dragIn;
  uint32_t dragInOps = 0;
  bool dragInActive = false;
  int dragCursor = -1;
  bool dragOutActive = false;
  // The client's DevTools session; empty while there is none.
  struct DevToolsCallWaiting {
    int id;
    std::string method;
    nlohmann::json params;
  };
  std::string devToolsSession;
  bool devToolsAttaching = false;
  std::vector<DevToolsCallWaiting> devToolsQueue;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_CHROMIUMPAGE_H_
