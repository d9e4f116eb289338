// The CEF client of one windowless browser.
#ifndef TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_
#define TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "BrowserEvents.h"
#include "DragContent.h"
#include "DevToolsClient.h"
#include "PdfPrinting.h"
#include "FileQuestions.h"
#include "PendingQuestions.h"
#include "TrustQuestions.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_display_handler.h"
#include "include/cef_find_handler.h"
#include "include/cef_jsdialog_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_render_handler.h"
#include "include/cef_request_handler.h"
#include "include/wrapper/cef_message_router.h"

namespace tavrel {

// CEF's frame edit commands, as hosts name them.
enum class EditCommand { kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll };

// Thread safety: CEF callbacks run on the UI thread; the host operations may be called from any one
// host thread at the same time. `browser` is published on the UI thread and cleared on the host
// thread, so every access to it goes through `browserLock`; CEF is never called with the lock held.
// `events` is set at construction and never changed; it is called on the UI thread only.
//
// Load and display events are logged as before and, when the host gave an events sink, handed to
// it as well (main frame only). Without a sink the client offers CEF no display handler, so CEF
// behaves exactly as it does for a client that never heard of one.
class QueryHandler;

class BrowserClient : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefFindHandler,
                      public CefJSDialogHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler {
 public:
  // `renderHandler` is held for the client's whole life; CEF gets it from GetRenderHandler behind
  // a PopupCompositor, which draws popup widgets into the view frames. `events` (may be null) is
  // held likewise, and receives the page's events.
  explicit BrowserClient(CefRefPtr<CefRenderHandler> renderHandler,
                         std::shared_ptr<BrowserEvents> events = nullptr);
  ~BrowserClient() override;

  BrowserClient(const BrowserClient&) = delete;
  BrowserClient& operator=(const BrowserClient&) = delete;

  // CefClient methods:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override {
    return events ? this : nullptr;
  }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override {
    return events ? this : nullptr;
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return renderHandler; }
  // File choosers and downloads are questions to the host; without a sink CEF's defaults apply
  // (a windowless chooser is cancelled, a download refused).
  CefRefPtr<CefDialogHandler> GetDialogHandler() override { return fileQuestions; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return fileQuestions; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  // Permissions are questions to the host; without a sink CEF's default denies them.
  CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return trustQuestions; }
  // Find results go to the events sink; without one CEF gets no find handler.
  CefRefPtr<CefFindHandler> GetFindHandler() override { return events ? this : nullptr; }
  // CefFindHandler methods (UI thread; BrowserControls.cpp):
  void OnFindResult(CefRefPtr<CefBrowser> browser, int identifier, int count,
                    const CefRect& selectionRect, int activeMatchOrdinal,
                    bool finalUpdate) override;
  // The message router's messages (UI thread).
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefRequestHandler methods (UI thread): a new document or a dead renderer cancels the page's
  // open queries.
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status,
                                 int errorCode, const CefString& errorString) override;
  // Logins and certificate errors are questions to the host (TrustQuestions); without a sink
  // CEF's defaults apply (false: cancelled, refused).
  bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, const CefString& originUrl, bool isProxy,
                          const CefString& host, int port, const CefString& realm,
                          const CefString& scheme, CefRefPtr<CefAuthCallback> callback) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t certError,
                          const CefString& requestUrl, CefRefPtr<CefSSLInfo> sslInfo,
                          CefRefPtr<CefCallback> callback) override;

  // CefDisplayHandler methods (UI thread):
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  // True: a windowless browser has no window to show the cursor; the host shows it.
  bool OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                      cef_cursor_type_t type, const CefCursorInfo& customCursorInfo) override;

  // The tooltip and status text go to the events sink (BrowserClientMouse.cpp); true: a
  // windowless browser shows no tooltip of its own.
  bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text) override;
  void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) override;

  // CefContextMenuHandler methods (UI thread; BrowserClientMouse.cpp):
  // The menu becomes a question (kContextMenu) for the events sink; the application's answer runs
  // one of the menu's enabled commands or cancels, and a browser closing with the menu open
  // cancels it. Always true: a windowless browser has no menu of its own to fall back on.
  bool RunContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model,
                      CefRefPtr<CefRunContextMenuCallback> callback) override;

  // CefLifeSpanHandler methods (UI thread):
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  // Withdraws the questions still open: nobody can answer them for a closed browser.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  // New windows (BrowserDialogs.cpp): the events sink decides at once; without one, or when the
  // application does not decide, the popup is cancelled (INFO). A new browser gets the client
  // the sink made; load-here navigates this browser's main frame instead.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                     const CefString& targetUrl, const CefString& targetFrameName,
                     cef_window_open_disposition_t targetDisposition, bool userGesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) override;
  // The page closes its window: the close goes on (OnBeforeClose tells the sink).
  bool DoClose(CefRefPtr<CefBrowser> browser) override;

  // CefJSDialogHandler methods (UI thread; BrowserDialogs.cpp). Each dialog is a question of this
  // client; the events sink puts it to the application. Without a sink, or when it does not ask
  // the application, the dialog is dismissed as before (INFO).
  bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& originUrl,
                  JSDialogType dialogType, const CefString& messageText,
                  const CefString& defaultPromptText, CefRefPtr<CefJSDialogCallback> callback,
                  bool& suppressMessage) override;
  bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& messageText,
                            bool isReload, CefRefPtr<CefJSDialogCallback> callback) override;
  // The open dialogs are gone (navigation, close): their questions are withdrawn.
  void OnResetDialogState(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler methods (UI thread):
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // Host operations (any thread). Without a browser each does nothing beyond its trace line.
  bool isReady();
  void loadURL(const CefString& url);
  void reload(bool ignoreCache);
  // The left button, with EVENTFLAG_LEFT_MOUSE_BUTTON on press and release.
  void sendMouseClickEvent(int x, int y, bool mouseUp, int clickCount);
  // Moves and wheel events carry the buttons held (see Mouse buttons below), so a move with a
  // button down drags.
  void sendMouseMoveEvent(int x, int y, bool mouseLeave);
  void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);
  // The event goes to CEF as given; CEF copies it before this returns.
  void sendKeyEvent(const CefKeyEvent& event);
  // Gives the browser the keyboard focus (true) or takes it away.
  void setFocus(bool focus);
  void wasResized();
  // History and loading: the main frame goes back or forward (nothing when it cannot), or stops
  // its load in progress.
  void goBack();
  void goForward();
  void stopLoad();
  // Runs `code` in the main frame's page; `scriptUrl` and `startLine` name it in error reports.
  void executeJavaScript(const CefString& code, const CefString& scriptUrl, int startLine);
  // Force-closes the browser and forgets it.
  void closeBrowser();

  // Input-method composition for the focused element, as CefBrowserHost's Ime* calls (any thread;
  // nothing without a browser).
  void imeSetComposition(const CefString& text,
                         const std::vector<CefCompositionUnderline>& underlines,
                         const CefRange& replacementRange,
                         const CefRange& selectionRange);
  void imeCommitText(const CefString& text, const CefRange& replacementRange, int relativeCursorPos);
  void imeFinishComposingText(bool keepSelection);
  void imeCancelComposition();

  // Drags over the view, as CefBrowserHost's DragTarget* calls (any thread; nothing without a
  // browser; view coordinates, CEF's event flags and cef_drag_operations_mask_t values).
  // dragTargetDragEnter throws std::invalid_argument for data that carries nothing, and then
  // calls nothing.
  void dragTargetDragEnter(const DragContent& data, int x, int y, uint32_t modifiers,
                           uint32_t allowedOps);
  void dragTargetDragOver(int x, int y, uint32_t modifiers, uint32_t allowedOps);
  void dragTargetDragLeave();
  void dragTargetDrop(int x, int y, uint32_t modifiers);
  // The drag the page started (BrowserEvents::onStartDragging taken) ended at x, y with
  // `operation`, then is over (DragSourceSystemDragEnded, alone a cancel). The system's drag took
  // the mouse button's release, so the held buttons are forgotten.
  void dragSourceEndedAt(int x, int y, uint32_t operation);
  void dragSourceSystemDragEnded();

  // The questions of this browser's page that wait for the application's answer (any thread).
  // Feature code files a question with `ask`; hosts answer through `questions().answer`.
  PendingQuestions& questions() { return *questionTable; }
  // Files a question. When the browser closes (OnBeforeClose) or `withdrawQuestions` runs, the
  // open ones are withdrawn and each is told to the events sink as onQuestionWithdrawn (UI
  // thread). `answer` runs on the answering thread, `withdraw` on any thread.
  uint64_t ask(QuestionKind kind, PendingQuestions::AnswerFunction answer,
               PendingQuestions::WithdrawFunction withdraw, bool persistent = false);
  // Withdraws the open questions of `kind` and tells the events sink (UI thread).
  void withdrawQuestions(QuestionKind kind);

  // Mouse buttons and modifiers (any thread). The client remembers which buttons are down from
  // the clicks it forwarded (a press sets the button's EVENTFLAG_*_MOUSE_BUTTON, a release clears
  // it; a mouse leave and the browser's close clear all) and adds them to every mouse event it
  // sends, so a move while a button is held is a drag. `modifiers` are CEF's event flags
  // (keyboard modifiers and lock states; button flags given here are kept too). A click carries
  // its own button's flag on press and release.
  void sendMouseClickEvent(int x, int y, cef_mouse_button_type_t button, bool mouseUp,
                           int clickCount, uint32_t modifiers);
  void sendMouseMoveEvent(int x, int y, bool mouseLeave, uint32_t modifiers);
  void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY, uint32_t modifiers);
  // The EVENTFLAG_*_MOUSE_BUTTON bits of the buttons held now.
  uint32_t heldButtons() const { return heldButtonFlags.load(); }
  // Edit commands of the main frame (CEF's frame operations) on the page's focused element or
  // selection; nothing without a browser.
  void editCommand(EditCommand command);

  // DevTools (any thread; DevToolsClient.h). The method's result or error reaches `done` on the
  // UI thread; bad arguments throw std::invalid_argument and send nothing. Events of the domains
  // the host enabled go to `handler` while one is set (empty: none); a host that never sets one
  // hears none.
  int executeDevToolsMethod(const std::string& method, const std::string& paramsJson,
                            DevToolsClient::ResultCallback done);
  void setDevToolsEventHandler(DevToolsClient::EventHandler handler);

  // Zoom with CEF's meaning: level 0 is 100%, each level a factor of 1.2. Levels outside
  // [kMinZoomLevel, kMaxZoomLevel] (25% to 500%, Chromium's bounds) or not finite throw
  // std::invalid_argument and change nothing. Set before the browser exists, the level applies
  // once it does. zoomLevel() is the level last set (any thread).
  static constexpr double kMinZoomLevel = -7.6;
  static constexpr double kMaxZoomLevel = 8.8;
  void setZoomLevel(double level);
  double zoomLevel() const { return zoom.load(); }

  // Finds `text` in the page (CefBrowserHost::Find): a new search, or with `findNext` the next
  // (`forward`) or previous match; results reach the events sink's onFindResult. stopFinding ends
  // it, with `clearSelection` dropping the active match's selection. Nothing without a browser.
  void find(const CefString& text, bool forward, bool matchCase, bool findNext);
  void stopFinding(bool clearSelection);

  // Idle cost and sound (BrowserIdle.cpp; any thread). Hidden, the browser paints nothing and its
  // engine stops making frames; shown, it paints at once. The frame rate is CEF's 1..60 (others
  // throw std::invalid_argument and change nothing). Set before the browser exists, each applies
  // once it does.
  static constexpr int kMinFrameRate = 1;
  static constexpr int kMaxFrameRate = 60;
  void setHidden(bool hidden);
  void setFrameRate(int framesPerSecond);
  void setAudioMuted(bool muted);
  bool audioMuted() const { return muted.load(); }

  // Prints the page to the PDF file `path` (UTF-8; PdfPrinting.cpp). A bad path or settings
  // throw std::invalid_argument and print nothing; otherwise `done` hears the outcome once, on
  // the UI thread (at once without a browser).
  void printToPdf(const std::string& path, const PdfSettings& settings, PdfDone done);

 private:
  // OnAfterCreated: what was set before the browser existed.
  void applyIdleState(const CefRefPtr<CefBrowser>& created);
  CefRefPtr<CefBrowser> currentBrowser();

  const CefRefPtr<CefRenderHandler> renderHandler;
  const std::shared_ptr<BrowserEvents> events;
  // Guarded by `browserLock`.
  CefRefPtr<CefBrowser> browser;
  std::mutex browserLock;
  // Buttons pressed and not yet released, as EVENTFLAG_*_MOUSE_BUTTON bits. Atomic: hosts send
  // input from their own thread, OnBeforeClose clears it on the UI thread.
  std::atomic<uint32_t> heldButtonFlags{0};
  // Declared after `events`, so questions withdrawn at destruction still find the sink alive.
  // Shared with `fileQuestions`, which CEF may hold past this client.
  const std::shared_ptr<PendingQuestions> questionTable = std::make_shared<PendingQuestions>();
  PendingQuestions& pendingQuestions = *questionTable;
  // Null without an events sink; files its questions in `pendingQuestions`.
  CefRefPtr<FileQuestions> fileQuestions;
  // Null without an events sink; permissions, logins and certificates, filed likewise.
  CefRefPtr<TrustQuestions> trustQuestions;
  // The page's queries: CEF's message router and the handler that files them as questions. Made
  // with the client, used on the UI thread only; the handler is removed when the client goes.
  CefRefPtr<CefMessageRouterBrowserSide> messageRouter;
  std::unique_ptr<QueryHandler> queryHandler;
  // Made with the client; observes the browser from its first method call on.
  const CefRefPtr<DevToolsClient> devTools = new DevToolsClient();
  std::atomic<double> zoom{0.0};
  std::atomic<bool> hidden{false};
  std::atomic<int> frameRate{0};  // 0: never set
  std::atomic<bool> muted{false};

  IMPLEMENT_REFCOUNTING(BrowserClient);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_
