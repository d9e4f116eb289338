// What the page of one browser tells its host: loads, history state, title, address and cursor.
#ifndef TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_
#define TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_

#include <cstdint>
#include <vector>

#include "DownloadSnapshot.h"
#include "TrustFacts.h"
#include "DragContent.h"
#include "ContextMenu.h"
#include "include/cef_base.h"
#include "include/cef_client.h"

namespace tavrel {

// The optional events sink a host gives its BrowserClient. Every method is called on the CEF UI
// thread, in the order CEF reports the events, and only for the browser's main frame. An
// implementation must not block for long: the UI thread renders the page too. The client holds its
// sink (shared ownership) for its whole life, so the sink lives at least as long as the client.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;

  virtual void onLoadStart() = 0;
  virtual void onLoadEnd(int httpStatusCode) = 0;
  // `errorCode` is CEF's (negative) net error code.
  virtual void onLoadError(int errorCode, const CefString& errorText,
                           const CefString& failedUrl) = 0;
  virtual void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) = 0;
  virtual void onTitleChange(const CefString& title) = 0;
  virtual void onAddressChange(const CefString& url) = 0;
  virtual void onCursorChange(cef_cursor_type_t type) = 0;

  // Methods added after the first page events have defaults, so sinks written before them keep
  // compiling and hear nothing new.

  // Question `id` of the client's PendingQuestions was withdrawn unanswered (browser closed, page
  // moved on): the application's pending answer to it will be ignored.
  virtual void onQuestionWithdrawn(uint64_t /*id*/) {}

  // JavaScript dialogs, new windows and closes (BrowserDialogs.cpp of the client).

  // The page opened a dialog, filed as question `questionId` (kind kJSDialog; answer: accept is
  // OK, text a prompt's input). True: the host put it to the application, which answers through
  // the client's questions() now or later. False (the default): nobody was asked, and the dialog
  // is dismissed as a windowless browser does.
  virtual bool onJSDialog(uint64_t /*questionId*/, cef_jsdialog_type_t /*type*/,
                          const CefString& /*originUrl*/, const CefString& /*message*/,
                          const CefString& /*defaultPrompt*/) {
    return false;
  }
  // The page asks whether to leave (question kind kBeforeUnload; accept leaves). As onJSDialog; the
  // default leaves the page.
  virtual bool onBeforeUnloadDialog(uint64_t /*questionId*/, const CefString& /*message*/,
                                    bool /*isReload*/) {
    return false;
  }

  // The page asks for a new window; the host answers at once (CEF waits for it).
  struct PopupRequest {
    CefString targetUrl;
    CefString targetFrameName;
    cef_window_open_disposition_t disposition = CEF_WOD_UNKNOWN;
    bool userGesture = false;
    CefPopupFeatures features;
  };
  struct PopupDecision {
    enum Action { kCancel, kLoadHere, kNewBrowser };
    Action action = kCancel;
    // Whether the application decided (false: nobody was asked, the popup is cancelled).
    bool answered = false;
    // kNewBrowser: the client of the popup's browser (the host's client with its own render
    // handler and events), whose OnAfterCreated follows once the browser exists.
    CefRefPtr<CefClient> client;
  };
  virtual PopupDecision onBeforePopup(const PopupRequest& /*request*/) { return PopupDecision(); }

  // The browser exists (CEF's OnAfterCreated): the first moment it can be used.
  virtual void onAfterCreated() {}
  // The browser closes: its page closed it (window.close()) or the host did. The last event.
  virtual void onBeforeClose() {}

  // File choosers and downloads (FileQuestions). Each question is filed in the client's
  // PendingQuestions before the sink hears of it; a sink that returns false does not take it and
  // the core cancels it, as a browser without a sink does.

  // The page opened a file chooser (question `questionId`, QuestionKind::kFileDialog): answered
  // with accept and the chosen paths, or a cancel. The accepted types are CEF's: per filter (a
  // MIME type or an extension) its extensions joined by ';' and its description, either empty
  // when unknown; the three lists have the same length.
  virtual bool onFileDialog(uint64_t /*questionId*/, cef_file_dialog_mode_t /*mode*/,
                            const CefString& /*title*/, const CefString& /*defaultPath*/,
                            const std::vector<CefString>& /*acceptFilters*/,
                            const std::vector<CefString>& /*acceptExtensions*/,
                            const std::vector<CefString>& /*acceptDescriptions*/) {
    return false;
  }
  // A download wants a target (QuestionKind::kBeforeDownload): answered with accept and one
  // absolute path, or a cancel.
  virtual bool onBeforeDownload(uint64_t /*questionId*/, const DownloadSnapshot& /*item*/,
                                const CefString& /*suggestedName*/) {
    return false;
  }
  // A download's bytes arrived, or it ended (then the last call). `questionId` (0 once it ended)
  // is its QuestionKind::kDownload question, which a cancel (accept false) answers.
  virtual void onDownloadUpdated(uint64_t /*questionId*/, const DownloadSnapshot& /*item*/) {}
  // Mouse extras. The tooltip of the element under the mouse (empty: hide it) and the status text
  // (the URL of the link under the mouse, empty for none).
  virtual void onTooltip(const CefString& /*text*/) {}
  virtual void onStatusMessage(const CefString& /*value*/) {}
  // The page asks for a context menu: question `questionId` (kind kContextMenu) of the client's
  // PendingQuestions. Return true when the application is asked (it answers later: accept with a
  // command id of an enabled item runs it, anything else cancels); false cancels the menu now.
  virtual bool onContextMenu(uint64_t /*questionId*/, const ContextMenu& /*menu*/) {
    return false;
  }

  // The page's JavaScript asked query `questionId` (window.cefQuery) with `request`; a persistent
  // query may be answered many times. True: the host takes it and answers it through the client's
  // questions; false: nobody does, and the page gets CEF's failure for an unhandled query. Throwing
  // std::exception fails the query in the page with the exception's text.
  virtual bool onQuery(uint64_t /*questionId*/, const CefString& /*request*/,
                       bool /*persistent*/) {
    return false;
  }
  // Popup widgets (a dropdown list): shown or hidden, and its rectangle in view coordinates
  // (device-independent). The core already draws the popup into the view frames; these are for
  // hosts that want to know or draw it themselves.
  virtual void onPopupShow(bool /*show*/) {}
  virtual void onPopupSize(const CefRect& /*rect*/) {}

  // The input-method composition's range changed: `range` of the focused element's text and the
  // view rectangle (device-independent) of each of its characters, for placing a candidate window.
  virtual void onImeCompositionRangeChanged(const CefRange& /*range*/,
                                            const std::vector<CefRect>& /*characterBounds*/) {}

  // Questions of trust (TrustQuestions). Each is filed in the client's PendingQuestions before the
  // sink hears of it; true: the host put it to the application, which answers it later; false
  // (the default): CEF's default applies (denied, cancelled, refused).

  // The page at `origin` asks for permissions (question kind kPermission): a permission prompt
  // names cef_permission_request_types_t bits in `permissionTypes`, a media capture request
  // cef_media_access_permission_types_t bits in `mediaTypes` (the other is 0).
  virtual bool onPermissionRequest(uint64_t /*questionId*/, const CefString& /*origin*/,
                                   uint32_t /*permissionTypes*/, uint32_t /*mediaTypes*/) {
    return false;
  }
  // A server or proxy asks for a login (kind kAuth).
  virtual bool onAuthRequest(uint64_t /*questionId*/, const AuthRequest& /*request*/) {
    return false;
  }
  // A certificate did not verify (kind kCertificate); `errorCode` is CEF's ERR_CERT_* value.
  virtual bool onCertificateError(uint64_t /*questionId*/, int /*errorCode*/,
                                  const CefString& /*requestUrl*/,
                                  const CertificateSummary& /*certificate*/) {
    return false;
  }
  // Drags. The page started dragging `data` with the allowed operations
  // (cef_drag_operations_mask_t) at screen point x, y: true when the host runs the drag (it ends
  // it with the client's dragSourceEndedAt / dragSourceSystemDragEnded, now or later); false
  // (the default) hands it to the host's own render handler, whose default refuses it.
  virtual bool onStartDragging(const DragContent& /*data*/,
                               uint32_t /*allowedOps*/,
                               int /*x*/,
                               int /*y*/) {
    return false;
  }
  // The operation the page accepts for the drag over the view (UpdateDragCursor).
  virtual void onUpdateDragCursor(uint32_t /*operation*/) {}
  // A result of the find in progress (BrowserClient::find), as CefFindHandler::OnFindResult:
  // `identifier` of the request, the matches, the active one's rectangle (view coordinates) and
  // 1-based ordinal (0 none), and whether it is the request's last report.
  virtual void onFindResult(int /*identifier*/, int /*count*/, const CefRect& /*selectionRect*/,
                            int /*activeMatchOrdinal*/, bool /*finalUpdate*/) {}
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_BROWSEREVENTS_H_
