// A windowless browser of the runtime: CefBrowser and CefBrowserHost in one object, its main frame,
// and the registry of open browsers.
#ifndef TAVREL_STANDIN_BROWSER_BROWSERIMPL_H_
#define TAVREL_STANDIN_BROWSER_BROWSERIMPL_H_

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Engine.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_frame.h"

namespace cefstandin {

// Thread safety: the CEF methods may be called from any thread. Those with an effect post a UI
// task and act there, in call order; once the browser is closed they are ignored. `client` and
// `url` are guarded by `mutex`; `closed`, `loading` and the history flags are atomics written on the
// UI thread; `view` is touched only on the UI thread. The engine view and the client handlers are never called with
// `mutex` held.
//
// Ownership: the registry holds one reference while the browser is open, posted tasks and frames
// hold more. The browser holds its client until it closes; closing drops that reference, which cuts
// the cycle browser -> client -> browser that a client keeping its browser creates.
class BrowserImpl : public CefBrowser, public CefBrowserHost, public ViewHost {
 public:
  BrowserImpl(int identifier, CefRefPtr<CefClient> client);
  ~BrowserImpl() override;

  BrowserImpl(const BrowserImpl&) = delete;
  BrowserImpl& operator=(const BrowserImpl&) = delete;

  // UI thread: gives the browser its page and loads `url` into it (with `navigate`; a popup's page
  // loads it on its own).
  // The view takes the browser's frame rate, visibility and mute first.
  void attachView(std::unique_ptr<EngineView> view, const std::string& url, bool navigate = true);
  // UI thread: closes the page, tells the client (OnBeforeClose), releases the client and leaves
  // the registry. Does nothing the second time.
  void closeNow();
  // Any thread: posts a navigation of the main frame.
  void loadUrl(const std::string& url);
  // Any thread: the URL the main frame shows or loads (UTF-8).
  std::string currentUrl();
  // Any thread: posts a script run in the page.
  void executeJavaScript(const std::string& code, const std::string& scriptUrl, int startLine);

  // CefBrowser methods:
  bool IsValid() override;
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  // As of the last OnLoadingStateChange.
  bool CanGoBack() override { return canGoBack.load(); }
  void GoBack() override;
  bool CanGoForward() override { return canGoForward.load(); }
  void GoForward() override;
  bool IsLoading() override { return loading.load(); }
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override { return identifier; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  CefRefPtr<CefFrame> GetMainFrame() override;

  // CefBrowserHost methods:
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  CefRefPtr<CefClient> GetClient() override;
  bool IsWindowRenderingDisabled() override { return true; }
  void SetFocus(bool focus) override;
  void WasResized() override;
  // Idle cost (BrowserIdle.cpp): hidden, the view paints nothing and its engine stops making
  // frames; shown, it paints a whole frame at once.
  void WasHidden(bool hidden) override;
  void Invalidate(PaintElementType type) override;
  void SendKeyEvent(const CefKeyEvent& event) override;
  void SendMouseClickEvent(const CefMouseEvent& event,
                           MouseButtonType type,
                           bool mouseUp,
                           int clickCount) override;
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
  void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;
  void ImeSetComposition(const CefString& text,
                         const std::vector<CefCompositionUnderline>& underlines,
                         const CefRange& replacement_range,
                         const CefRange& selection_range) override;
  void ImeCommitText(const CefString& text,
                     const CefRange& replacement_range,
                     int relative_cursor_pos) override;
  void ImeFinishComposingText(bool keep_selection) override;
  void ImeCancelComposition() override;
  // Drags (BrowserDrag.cpp): to the engine view, in call order.
  void DragTargetDragEnter(CefRefPtr<CefDragData> drag_data,
                           const CefMouseEvent& event,
                           DragOperationsMask allowed_ops) override;
  void DragTargetDragOver(const CefMouseEvent& event, DragOperationsMask allowed_ops) override;
  void DragTargetDragLeave() override;
  void DragTargetDrop(const CefMouseEvent& event) override;
  void DragSourceEndedAt(int x, int y, DragOperationsMask op) override;
  void DragSourceSystemDragEnded() override;
  // DevTools and zoom (BrowserDevTools.cpp). SendDevToolsMessage answers false off the UI thread
  // or for a message that does not read (logged), as CEF does.
  bool SendDevToolsMessage(const void* message, size_t message_size) override;
  CefRefPtr<CefRegistration> AddDevToolsMessageObserver(
      CefRefPtr<CefDevToolsMessageObserver> observer) override;
  double GetZoomLevel() override { return zoomLevel.load(); }
  // A level that is not finite is ignored (WARNING).
  void SetZoomLevel(double zoomLevel) override;
  // Each Find is a request of its own identifier (counting from 1); results go to the client's
  // find handler under the identifier of the latest request.
  void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) override;
  void StopFinding(bool clearSelection) override;
  // The rate clamped to 1..60 (as CEF does); 0 until set: every frame the engine makes.
  int GetWindowlessFrameRate() override;
  void SetWindowlessFrameRate(int frameRate) override;
  void SetAudioMuted(bool mute) override;
  bool IsAudioMuted() override { return audioMuted.load(); }
  // Before the view exists (CreateBrowser): the frame rate of CefBrowserSettings, 0 for none.
  void setInitialFrameRate(int frameRate);

  // PDF (BrowserPdf.cpp): the engine view prints on the UI thread; the callback hears the end
  // there, false at once for a closed browser or a relative path.
  void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                  CefRefPtr<CefPdfPrintCallback> callback) override;

  // ViewHost methods (UI thread): answered by the client's render handler, events to its handlers.
  CefRect viewRect() override;
  CefScreenInfo screenInfo() override;
  bool rootScreenRect(CefRect& rect) override;
  bool screenPoint(int viewX, int viewY, int& screenX, int& screenY) override;
  // Dropped while the browser is hidden (an engine's frame already on its way).
  void paint(const void* bgra, int width, int height) override;
  void paintChanged(const void* bgra,
                    int width,
                    int height,
                    const std::vector<CefRect>& dirty) override;
  void loadingStateChange(bool isLoading) override;
  void loadStart(cef_transition_type_t transition) override;
  void loadEnd(int httpStatusCode) override;
  void loadError(cef_errorcode_t code,
                 const std::string& errorText,
                 const std::string& failedUrl) override;
  void addressChange(const std::string& newUrl) override;
  void titleChange(const std::string& title) override;
  void cursorChange(cef_cursor_type_t type) override;
  // Dialogs, popups and closes by the page (BrowserDialogs.cpp): the client's JavaScript dialog
  // and life-span handlers decide.
  void jsDialog(cef_jsdialog_type_t type, const std::string& originUrl, const std::string& message,
                const std::string& defaultPrompt, DialogAnswer answer) override;
  void beforeUnloadDialog(const std::string& message, bool isReload, DialogAnswer answer) override;
  void resetDialogState() override;
  bool popupRequested(const PopupRequest& request, PopupViewFactory adopt) override;
  void closeRequested() override;
  // File choosers and downloads go to the client's dialog and download handlers
  // (BrowserFiles.cpp); without a handler a chooser is cancelled and a download refused.
  void fileChooser(const FileChooserRequest& request, FileChooserAnswer answer) override;
  void downloadBegins(const DownloadState& state,
                      std::shared_ptr<DownloadControl> control) override;
  void downloadUpdated(const DownloadState& state) override;
  // Mouse extras (ContextMenu.cpp): the display handler's OnTooltip and OnStatusMessage, and the
  // context-menu handler's questions.
  void tooltipChange(const std::string& text) override;
  void statusMessage(const std::string& text) override;
  void contextMenu(const ContextMenuSpot& spot) override;

  // Any thread: posts an edit command, or text for the clipboard, to the page.
  void editCommand(EditCommand command);
  void copyText(const std::string& text);
  // UI thread: the default action of context-menu command `commandId` at `spot`; false for a
  // command this browser has no action for.
  bool runMenuCommand(int commandId, const ContextMenuSpot& spot);
  // Any thread: whether the browser has been closed.
  bool isClosed() const { return closed.load(); }
  void messageFromPage(CefRefPtr<CefProcessMessage> message) override;
  void renderProcessTerminated() override;
  CefRefPtr<CefBrowser> cefBrowser() override { return this; }
  CefRefPtr<CefFrame> cefMainFrame() override { return GetMainFrame(); }
  // Any thread: posts `message` to the page's engine view.
  void sendToPage(CefRefPtr<CefProcessMessage> message);
  void popupShow(bool show) override;
  void popupSize(const CefRect& rect) override;
  void imeCompositionRangeChanged(uint32_t from,
                                  uint32_t to,
                                  const std::vector<CefRect>& characterBounds) override;
  void paintPopup(const void* bgra, int width, int height) override;
  // Questions of trust (BrowserTrust.cpp): the client's permission and request handlers decide;
  // without a handler, or when it declines, CEF's defaults apply (deny, cancel, refuse).
  void mediaAccessRequested(const std::string& origin, uint32_t mediaTypes,
                            MediaAccessAnswer answer) override;
  void permissionPrompt(uint64_t promptId, const std::string& origin, uint32_t permissionTypes,
                        PermissionPromptAnswer answer) override;
  void authRequested(const AuthChallenge& challenge, AuthAnswer answer) override;
  void certificateError(cef_errorcode_t error, const std::string& requestUrl,
                        const CertificateFacts& certificate, CertificateAnswer answer) override;
  // UI thread: prompt `promptId` is answered with `result` (nothing when it is gone already):
  // the page hears it, then the handler's OnDismissPermissionPrompt.
  void finishPermissionPrompt(uint64_t promptId, cef_permission_request_result_t result);
  // UI thread: every open prompt is dismissed unanswered (IGNORE): the page moved on or closed.
  void dismissPermissionPrompts();
  // The page's drags (BrowserDrag.cpp): the render handler's StartDragging (at the screen point
  // of the view point) and UpdateDragCursor.
  bool startDragging(const DragPayload& data, uint32_t allowedOps, int x, int y) override;
  void updateDragCursor(uint32_t operation) override;
  void devToolsResult(int id, bool success, const std::string& json) override;
  void devToolsEvent(const std::string& method, const std::string& paramsJson) override;
  void devToolsDetached() override;
  void findResult(int count, const CefRect& activeRect, int activeOrdinal,
                  bool finalUpdate) override;
  // UI thread: drops the observer registered under `token` (its registration went).
  void removeDevToolsObserver(uint64_t token);

 private:
  CefRefPtr<CefPermissionHandler> permissionHandler();
  CefRefPtr<CefJSDialogHandler> jsDialogHandler();
  CefRefPtr<CefLifeSpanHandler> lifeSpanHandler();
  // Any thread: runs `action` on the page in a UI task unless the browser is closed by then.
  void postToView(std::function<void(EngineView&)> action);
  CefRefPtr<CefClient> client();
  CefRefPtr<CefRenderHandler> renderHandler();
  CefRefPtr<CefLoadHandler> loadHandler();
  CefRefPtr<CefDisplayHandler> displayHandler();
  CefRefPtr<CefContextMenuHandler> contextMenuHandler();
  // UI thread: runs `action` on the page now (nothing once closed); true.
  bool runOnView(const std::function<void(EngineView&)>& action);
  CefRefPtr<CefRequestHandler> requestHandler();

  const int identifier;
  std::mutex mutex;
  CefRefPtr<CefClient> clientRef;  // guarded by `mutex`; null once closed
  std::string url;                 // guarded by `mutex`
  std::atomic<bool> closed{false};
  std::atomic<bool> loading{false};
  std::atomic<bool> canGoBack{false};
  std::atomic<bool> canGoForward{false};
  std::unique_ptr<EngineView> view;  // UI thread only
  // The downloads that have begun and not ended, by id; UI thread only.
  std::map<uint32_t, std::shared_ptr<DownloadControl>> downloads;
  // The permission prompts shown and not yet answered or dismissed, by id; UI thread only.
  std::map<uint64_t, PermissionPromptAnswer> openPrompts;
  // DevTools observers by registration token, and whether the agent is attached; UI thread only.
  std::map<uint64_t, CefRefPtr<CefDevToolsMessageObserver>> devToolsObservers;
  uint64_t nextObserverToken = 1;
  bool devToolsAttached = false;
  std::atomic<double> zoomLevel{0.0};
  std::atomic<int> findRequests{0};
  int findIdentifier = 0;  // of the request the page works on; UI thread only
  // As last set (any thread), and what the view was told (UI thread only): paints are dropped
  // while `viewHidden`.
  std::atomic<int> frameRate{0};
  std::atomic<bool> hidden{false};
  std::atomic<bool> audioMuted{false};
  bool viewHidden = false;

  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// The main frame of a browser. Stateless apart from its browser; safe on any thread.
class FrameImpl : public CefFrame {
 public:
  explicit FrameImpl(CefRefPtr<BrowserImpl> browser) : browser(browser) {}

  FrameImpl(const FrameImpl&) = delete;
  FrameImpl& operator=(const FrameImpl&) = delete;

  // CefFrame methods:
  bool IsValid() override { return browser->IsValid(); }
  bool IsMain() override { return true; }
  void LoadURL(const CefString& url) override { browser->loadUrl(url.ToString()); }
  CefString GetURL() override { return CefString(browser->currentUrl()); }
  void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                         int start_line) override {
    browser->executeJavaScript(code.ToString(), script_url.ToString(), start_line);
  }
  CefString GetIdentifier() override;
  CefRefPtr<CefBrowser> GetBrowser() override { return browser.get(); }
  void Undo() override { browser->editCommand(EditCommand::kUndo); }
  void Redo() override { browser->editCommand(EditCommand::kRedo); }
  void Cut() override { browser->editCommand(EditCommand::kCut); }
  void Copy() override { browser->editCommand(EditCommand::kCopy); }
  void Paste() override { browser->editCommand(EditCommand::kPaste); }
  void Delete() override { browser->editCommand(EditCommand::kDelete); }
  void SelectAll() override { browser->editCommand(EditCommand::kSelectAll); }
  // Only PID_RENDERER: the engine that plays the page's render process.
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override {
    if (target_process == PID_RENDERER && message)
      browser->sendToPage(message);
  }

 private:
  const CefRefPtr<BrowserImpl> browser;

  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// The open browsers, by identifier. UI thread only.
void registerBrowser(CefRefPtr<BrowserImpl> browser);
void unregisterBrowser(int identifier);
// UI thread: creates the browser of a popup for `client` (Browsers.cpp): registered, told to the
// client (OnAfterCreated), its page made by `adopt`. False when no page could be made (the browser
// is then closed again, with OnBeforeClose).
bool createPopupBrowser(CefRefPtr<CefClient> client, const std::string& url,
                        const ViewHost::PopupViewFactory& adopt);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_BROWSER_BROWSERIMPL_H_
