// The CEF client of one windowless browser.
#ifndef TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_
#define TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_

#include <memory>
#include <mutex>
#include <vector>

#include "BrowserEvents.h"
#include "PendingQuestions.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_display_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_render_handler.h"

namespace tavrel {

// Thread safety: CEF callbacks run on the UI thread; the host operations may be called from any one
// host thread at the same time. `browser` is published on the UI thread and cleared on the host
// thread, so every access to it goes through `browserLock`; CEF is never called with the lock held.
// `events` is set at construction and never changed; it is called on the UI thread only.
//
// Load and display events are logged as before and, when the host gave an events sink, handed to
// it as well (main frame only). Without a sink the client offers CEF no display handler, so CEF
// behaves exactly as it does for a client that never heard of one.
class BrowserClient : public CefClient,
                      public CefDisplayHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler {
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
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override {
    return events ? this : nullptr;
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return renderHandler; }

  // CefDisplayHandler methods (UI thread):
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  // True: a windowless browser has no window to show the cursor; the host shows it.
  bool OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                      cef_cursor_type_t type, const CefCursorInfo& customCursorInfo) override;

  // CefLifeSpanHandler methods (UI thread):
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  // Withdraws the questions still open: nobody can answer them for a closed browser.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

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
  void sendMouseClickEvent(int x, int y, bool mouseUp, int clickCount);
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

  // The questions of this browser's page that wait for the application's answer (any thread).
  // Feature code files a question with `ask`; hosts answer through `questions().answer`.
  PendingQuestions& questions() { return pendingQuestions; }
  // Files a question. When the browser closes (OnBeforeClose) or `withdrawQuestions` runs, the
  // open ones are withdrawn and each is told to the events sink as onQuestionWithdrawn (UI
  // thread). `answer` runs on the answering thread, `withdraw` on any thread.
  uint64_t ask(QuestionKind kind, PendingQuestions::AnswerFunction answer,
               PendingQuestions::WithdrawFunction withdraw, bool persistent = false);
  // Withdraws the open questions of `kind` and tells the events sink (UI thread).
  void withdrawQuestions(QuestionKind kind);

 private:
  CefRefPtr<CefBrowser> currentBrowser();

  const CefRefPtr<CefRenderHandler> renderHandler;
  const std::shared_ptr<BrowserEvents> events;
  // Guarded by `browserLock`.
  CefRefPtr<CefBrowser> browser;
  std::mutex browserLock;
  // Declared after `events`, so questions withdrawn at destruction still find the sink alive.
  PendingQuestions pendingQuestions;

  IMPLEMENT_REFCOUNTING(BrowserClient);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_BROWSERCLIENT_H_
