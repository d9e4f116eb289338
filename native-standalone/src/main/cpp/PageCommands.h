// The standalone program's page commands (history, loading, scripts) and the page events it sends
// a host that asked for them.
#ifndef TAVREL_NATIVE_STANDALONE_PAGECOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_PAGECOMMANDS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrowserClient.h"
#include "BrowserEvents.h"
#include "MessageChannel.h"

namespace tavrel {

// The events sink of one browser: sends the events its host subscribed to as requests
// "browser_onLoadStart_" + id, "browser_onLoadEnd_" (HTTP status), "browser_onLoadError_"
// (errorCode,errorText,failedUrl), "browser_onLoadingState_" (isLoading,canGoBack,canGoForward as
// t/f flags), "browser_onTitleChange_" (title), "browser_onAddressChange_" (URL) and
// "browser_onCursorChange_" (CEF's cursor type number). Texts are UTF-8 with CR and LF turned into
// spaces (and commas in the error text too, so that the URL after it may hold commas).
//
// Events are opt-in: nothing is sent until "browser_subscribe_" + id names them, so a host that
// never subscribes sees exactly the requests it saw before.
//
// Queries ("query"): each is a request "browser_onQuery_" + id that is not waited for; the host
// answers it with "browser_answer_" (t success, k success keeping a persistent query open, f
// failure with number = error code and text = message) and hears "browser_onQuestionWithdrawn_"
// when the page cancels it, navigates, closes or its renderer dies.
//
// Thread safety: safe. The event methods run on the CEF UI thread (the main thread) and send their
// request without waiting for the answer: the UI thread never blocks on the host for an event, and
// an event's answer is only taken off the channel's books. The subscription is a set of bits
// written by the channel's reader thread and read by the UI thread (atomic).
class RemoteBrowserEvents : public BrowserEvents {
 public:
  // `channel` is not owned and must outlive the sink's last event (CEF is shut down before the
  // channel goes).
  RemoteBrowserEvents(MessageChannel& channel, const std::string& browserId);

  // Subscription bits of "filedialog" and "download".
  static constexpr uint32_t kFileDialogGroup = 1u << 8;
  static constexpr uint32_t kDownloadGroup = 1u << 9;
  // "filetypes": file choosers also carry each filter's extensions and description.
  static constexpr uint32_t kFileTypesGroup = 1u << 26;

  RemoteBrowserEvents(const RemoteBrowserEvents&) = delete;
  RemoteBrowserEvents& operator=(const RemoteBrowserEvents&) = delete;

  // Reader thread: the payload of "browser_subscribe_": event names out of load, title, address and
  // cursor (and "dirty", which asks for frames as their changed rectangles) joined by ","; it replaces the earlier subscription (an empty payload ends every one). An
  // Reader thread: the payload of "browser_subscribe_": event names out of load, title, address,
  // cursor, tooltip, status and contextmenu joined by ","; it replaces the earlier subscription (an empty payload ends every one). An
  // unknown name throws std::invalid_argument and leaves the subscription as it was.
  void subscribe(const std::string& payload);
  // Whether the host subscribed to "dirty" (frames written as their changed rectangles, see
  // RenderHandler::OnPaint); shared with the browser's render handler, which reads it per paint.
  std::shared_ptr<const std::atomic<bool>> dirtySubscription() const { return dirtyWanted; }

  // BrowserEvents methods (UI thread):
  void onLoadStart() override;
  void onLoadEnd(int httpStatusCode) override;
  void onLoadError(int errorCode, const CefString& errorText, const CefString& failedUrl) override;
  void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override;
  void onTitleChange(const CefString& title) override;
  void onAddressChange(const CefString& url) override;
  void onCursorChange(cef_cursor_type_t type) override;
  // "browser_onQuestionWithdrawn_" + id with the question's id: the host's pending answer to it
  // will be ignored. Sent only to a host that subscribed to something (only such a host is asked).
  void onQuestionWithdrawn(uint64_t id) override;
  // File choosers and downloads (FileQuestionEvents.cpp), each only while its name is subscribed
  // ("filedialog", "download"); unsubscribed, the core cancels them as it always did.
  bool onFileDialog(uint64_t questionId, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& defaultPath,
                    const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions) override;
  bool onBeforeDownload(uint64_t questionId, const DownloadSnapshot& item,
                        const CefString& suggestedName) override;
  void onDownloadUpdated(uint64_t questionId, const DownloadSnapshot& item) override;

  // Dialogs, new windows and closes (DialogEvents.cpp), for a host that subscribed to "jsdialog"
  // or "newwindow"; without the subscription each keeps the behaviour of a host that knows none.
  //
  // "browser_onJSDialog_" + id: questionId|type (0 alert, 1 confirm, 2 prompt)|originUrl|message|
  // defaultPrompt, and "browser_onBeforeUnloadDialog_" + id: questionId|isReload (t/f)|message;
  // texts percent-encoded UTF-8. Not waited for: the host answers with "browser_answer_" (accept t
  // is OK or leave, text a prompt's input).
  bool onJSDialog(uint64_t questionId, cef_jsdialog_type_t type, const CefString& originUrl,
                  const CefString& message, const CefString& defaultPrompt) override;
  bool onBeforeUnloadDialog(uint64_t questionId, const CefString& message, bool isReload) override;
  // "browser_onBeforePopup_" + id: targetUrl|targetFrameName|userGesture (t/f)|disposition|x|y|
  // width|height (texts percent-encoded, a feature the page did not give is empty). The UI thread
  // waits for the answer, as for the view rectangle: "cancel", "here" (the opener loads the URL),
  // or "new|<id>|<bufferFile>|<bufferSize>|<subscription>": the popup becomes browser <id> with
  // that buffer file and subscription, exactly as "browsercreate" would make it. A failure or an
  // answer that does not read cancels the popup (WARNING).
  PopupDecision onBeforePopup(const PopupRequest& request) override;
  // "browser_onAfterCreated_" + id and "browser_onBeforeClose_" + id (empty payloads), with
  // "newwindow": the browser exists; the browser closes (its page closed it, or the host did).
  void onAfterCreated() override;
  void onBeforeClose() override;

  // Makes the client of a popup's browser from the host's answer (id, buffer file, buffer size,
  // subscription); throws when it cannot. Set before the browser exists; called on the UI thread.
  using PopupClientFactory = std::function<CefRefPtr<BrowserClient>(
      const std::string& id, const std::string& bufferFile, uint32_t bufferSize,
      const std::string& subscription)>;
  void setPopupClientFactory(PopupClientFactory factory) { popupClientFactory = std::move(factory); }
  // The mouse's events (MouseCommands.cpp; subscription names tooltip, status, contextmenu):
  // "browser_onTooltip_" + id and "browser_onStatusMessage_" + id with the text (CR and LF as
  // spaces); "browser_onContextMenu_" + id with the menu (see contextMenuPayload), true when it
  // was sent, so the host answers it with "browser_answer_".
  void onTooltip(const CefString& text) override;
  void onStatusMessage(const CefString& value) override;
  bool onContextMenu(uint64_t questionId, const ContextMenu& menu) override;
  // "browser_onQuery_" + id with `questionId|persistent|request` (persistent t/f, the request
  // percent-encoded UTF-8) to a host subscribed to "query"; false (not taken) otherwise. A request
  // whose line would exceed the channel's line limit throws std::length_error, failing the query
  // in the page with that text.
  bool onQuery(uint64_t questionId, const CefString& request, bool persistent) override;
  // Subscription "popupwidget": "browser_onPopupShow_" + id (t/f) and "browser_onPopupSize_"
  // (x,y,width,height in view coordinates). The frames already show the popup; these are for hosts
  // that draw it themselves.
  void onPopupShow(bool show) override;
  void onPopupSize(const CefRect& rect) override;
  // Subscription "ime": "browser_onImeCompositionRangeChanged_" + id with `from,to` (-1,-1 none)
  // and then "|x,y,width,height" for each character of the composition (view coordinates).
  void onImeCompositionRangeChanged(const CefRange& range,
                                    const std::vector<CefRect>& bounds) override;
  // Questions of trust (TrustQuestionEvents.cpp), each only while its name is subscribed
  // ("permission", "auth", "certificate"); unsubscribed, the core gives CEF's defaults (denied,
  // cancelled, refused). Requests the program does not wait for, answered with "browser_answer_".
  bool onPermissionRequest(uint64_t questionId, const CefString& origin, uint32_t permissionTypes,
                           uint32_t mediaTypes) override;
  bool onAuthRequest(uint64_t questionId, const AuthRequest& request) override;
  bool onCertificateError(uint64_t questionId, int errorCode, const CefString& requestUrl,
                          const CertificateSummary& certificate) override;
  // Subscription "drag" (DragCommands.cpp): "browser_onStartDragging_" + id (see
  // startDraggingPayload), true when sent: the drag runs until the host ends or cancels it with
  // the drag-source commands; unsubscribed, the host's render handler decides (it refuses).
  // "browser_onUpdateDragCursor_" + id with the operation the page accepts (unsigned decimal).
  bool onStartDragging(const DragContent& data, uint32_t allowedOps, int x, int y) override;
  void onUpdateDragCursor(uint32_t operation) override;
  // Subscription "find": "browser_onFindResult_" + id with
  // `identifier,count,x,y,width,height,activeMatchOrdinal,finalUpdate` (finalUpdate t/f).
  void onFindResult(int identifier, int count, const CefRect& selectionRect,
                    int activeMatchOrdinal, bool finalUpdate) override;

 private:
  bool isSubscribed(uint32_t group) const { return (subscribed.load() & group) != 0; }
  PopupClientFactory popupClientFactory;

  // Sends prefix + browserId with `payload` when `group` is subscribed; failures are logged.
  // Returns whether it was sent.
  bool send(uint32_t group, const char* prefix, const std::string& payload);

  MessageChannel* const channel;
  const std::string browserId;
  std::atomic<uint32_t> subscribed{0};
  const std::shared_ptr<std::atomic<bool>> dirtyWanted = std::make_shared<std::atomic<bool>>(false);
};

// Registers the page commands of browser `id` beside its seven others: "browser_go-back_",
// "browser_go-forward_", "browser_stop-load_" (payloads ignored), "browser_execute-js_" (the
// script percent-encoded as UTF-8, optionally followed by "|" the percent-encoded script URL and
// "|" the start line), "browser_subscribe_" and "browser_answer_" (see parseQuestionAnswer; an
// answer to a question this browser never asked is an error, a late one is ignored with a WARNING). Each handler holds a reference to the client.
// Called on the reader thread.
void registerPageCommands(MessageChannel& channel,
                          const std::string& id,
                          CefRefPtr<BrowserClient> client,
                          std::shared_ptr<RemoteBrowserEvents> events);
// Removes them again; absent names are ignored.
void unregisterPageCommands(MessageChannel& channel, const std::string& id);

// An answer of the host to a question of the page ("browser_answer_" + id): `questionId|accept|
// number|text|path|path...`, accept "t" (proceed, run, success), "f" (cancel, failure) or "k"
// (success that keeps a persistent question open); text and paths percent-encoded UTF-8. The
// question's own code reads the fields it needs. Throws std::invalid_argument or
// std::out_of_range when the payload does not read.
struct QuestionReply {
  uint64_t id = 0;
  QuestionAnswer answer;
  bool keepOpen = false;
};
QuestionReply parseQuestionAnswer(const std::string& payload);

// %XX for every UTF-8 byte outside A-Z, a-z, 0-9 and "-._~" (the host's own encoding).
std::string percentEncode(const std::string& text);

// Subscription groups of RemoteBrowserEvents, one bit each.
constexpr uint32_t kSubscribeLoad = 1;
constexpr uint32_t kSubscribeTitle = 2;
constexpr uint32_t kSubscribeAddress = 4;
constexpr uint32_t kSubscribeCursor = 8;
constexpr uint32_t kSubscribeJSDialog = 16;
constexpr uint32_t kSubscribeNewWindow = 32;
constexpr uint32_t kSubscribeTooltip = 1u << 10;
constexpr uint32_t kSubscribeStatus = 1u << 11;
constexpr uint32_t kSubscribeContextMenu = 1u << 12;
constexpr uint32_t kSubscribeQuery = 1u << 13;
constexpr uint32_t kSubscribePopupWidget = 1u << 14;
constexpr uint32_t kSubscribeIme = 1u << 15;
constexpr uint32_t kSubscribePermission = 1u << 16;
constexpr uint32_t kSubscribeAuth = 1u << 17;
constexpr uint32_t kSubscribeCertificate = 1u << 18;
constexpr uint32_t kSubscribeDrag = 1u << 24;
constexpr uint32_t kSubscribeFind = 1u << 25;

// Registers "browser_edit_" + id (payload: undo, redo, cut, copy, paste, delete or selectall; the
// main frame's edit command) beside the other per-browser commands (MouseCommands.cpp), and
// removes it again. Reader thread.
void registerMouseCommands(MessageChannel& channel, const std::string& id,
                           CefRefPtr<BrowserClient> client);
void unregisterMouseCommands(MessageChannel& channel, const std::string& id);

// The payload of "browser_onContextMenu_": `questionId|x,y,typeFlags,mediaType,editFlags,
// editable|linkUrl|sourceUrl|pageUrl|frameUrl|titleText|selectionText|item|item...`, editable a
// t/f flag, texts percent-encoded UTF-8, each item `commandId,enabled,label` (enabled t/f, label
// percent-encoded; a separator is -1,f, with an empty label).
std::string contextMenuPayload(uint64_t questionId, const ContextMenu& menu);



// Decodes %XX escapes (either case); every other byte stands for itself, "+" included. A "%" not
// followed by two hex digits throws std::invalid_argument naming its position.
std::string percentDecode(const std::string& text);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_PAGECOMMANDS_H_
