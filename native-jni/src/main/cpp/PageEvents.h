// The JNI events sink: hands a browser's page events to optional methods of its Java peer.
#ifndef TAVREL_NATIVE_JNI_PAGE_EVENTS_H_
#define TAVREL_NATIVE_JNI_PAGE_EVENTS_H_

#include <jni.h>

#include <memory>
#include <vector>

#include "BrowserEvents.h"

namespace tavrel {
namespace jni {

// Calls the peer's event methods, each of which is optional and looked up once, on the peer's own
// class, when the browser is created:
//   void onLoadStart()
//   void onLoadEnd(int httpStatusCode)
//   void onLoadError(int errorCode, String errorText, String failedUrl)
//   void onLoadingStateChange(boolean isLoading, boolean canGoBack, boolean canGoForward)
//   void onTitleChange(String title)
//   void onAddressChange(String url)
//   void onCursorChange(int cefCursorType)
//   void onQuestionWithdrawn(long questionId)
// and, for dialogs, new windows and closes (DialogEvents.cpp):
//   boolean onJSDialog(long questionId, int type, String originUrl, String message,
//       String defaultPrompt)
//   boolean onBeforeUnloadDialog(long questionId, String message, boolean isReload)
//   long onBeforePopup(String targetUrl, String targetFrameName, boolean userGesture,
//       int disposition, int x, int y, int width, int height)
//   void onAfterCreated()
//   void onBeforeClose()
//   boolean onFileDialog(long questionId, int mode, String title, String defaultPath,
//       String[] acceptFilters)
//   boolean onBeforeDownload(long questionId, <item>)    (suggested name: the item's)
//   void onDownloadUpdated(long questionId, <item>)
// with <item> = int downloadId, String url, String suggestedName, String mimeType, String
// fullPath, long receivedBytes, long totalBytes, int percentComplete, boolean inProgress, boolean
// complete, boolean canceled (FileQuestionEvents.cpp). A question method that is missing, throws
// or returns false leaves the question to the core, which cancels it.
//   void onTooltip(String text)
//   void onStatusMessage(String text)
//   boolean onContextMenu(long questionId, int x, int y, int typeFlags, int mediaType,
//       int editFlags, boolean editable, String linkUrl, String sourceUrl, String pageUrl,
//       String frameUrl, String titleText, String selectionText, int[] commandIds,
//       String[] labels, boolean[] enabled)
//     (true: the application answers question questionId later; false or a thrown exception
//     cancels the menu)
//   boolean onQuery(long questionId, String request, boolean persistent)
//   void onImeCompositionRangeChanged(int from, int to, int[] xywhOfEachCharacter)
// and, for the questions of trust (TrustQuestionEvents.cpp; false, absent or a throw gives CEF's
// default: denied, cancelled, refused):
//   boolean onPermissionRequest(long questionId, String origin, int permissionTypes,
//       int mediaTypes)
//   boolean onAuthRequest(long questionId, String originUrl, boolean isProxy, String host,
//       int port, String realm, String scheme)
//   boolean onCertificateError(long questionId, int errorCode, String requestUrl, String subject,
//       String issuer, long validFromMillis, long validUntilMillis, String sha256)
//   boolean onStartDragging(String[] texts, int allowedOps, int x, int y), void
//   onUpdateDragCursor(int operation) (DragEvents.cpp)
//   void onFindResult(int identifier, int count, int x, int y, int width, int height,
//       int activeMatchOrdinal, boolean finalUpdate)
// A method the class lacks (or declares with another signature) is never called and costs no log
// line. After each call a pending Java exception is logged (WARNING) and cleared, as for the render
// handler's callbacks; the next event is delivered as usual.
//
// Thread safety: the events run on the CEF UI thread (the Java thread that pumps), one at a time.
// All state is fixed by the constructor; the global reference may be released on any thread.
// Shared by the event files: an optional method of `cls` (null, without a trace, when absent), and
// a Java string of `text` as UTF-16.
jmethodID optionalMethod(JNIEnv* env, jclass cls, const char* name, const char* signature);
jstring newString(JNIEnv* env, const CefString& text);

class JavaPageEvents : public BrowserEvents {
 public:
  // The sink for `peer`, or null when its class has none of the methods (the browser then gets no
  // events sink at all). Runs inside the createBrowser native.
  static std::shared_ptr<JavaPageEvents> createFor(JNIEnv* env, jobject peer);

  // Releases the global reference to the peer (attaching the thread if needed).
  ~JavaPageEvents() override;

  JavaPageEvents(const JavaPageEvents&) = delete;
  JavaPageEvents& operator=(const JavaPageEvents&) = delete;

  // BrowserEvents methods (UI thread):
  void onLoadStart() override;
  void onLoadEnd(int httpStatusCode) override;
  void onLoadError(int errorCode, const CefString& errorText, const CefString& failedUrl) override;
  void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override;
  void onTitleChange(const CefString& title) override;
  void onAddressChange(const CefString& url) override;
  void onCursorChange(cef_cursor_type_t type) override;
  void onQuestionWithdrawn(uint64_t id) override;
  bool onFileDialog(uint64_t questionId, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& defaultPath,
                    const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions) override;
  bool onBeforeDownload(uint64_t questionId, const DownloadSnapshot& item,
                        const CefString& suggestedName) override;
  void onDownloadUpdated(uint64_t questionId, const DownloadSnapshot& item) override;

  // DialogEvents.cpp. A dialog method that is absent, throws or returns false leaves the dialog
  // to its default. onBeforePopup's answer: kPopupNotAnswered, kPopupCancel, kPopupLoadHere, or
  // the handle of a browser made by JNIBrowser's createPopupBrowser native (a feature the page
  // did not give is passed as Integer.MIN_VALUE).
  bool onJSDialog(uint64_t questionId, cef_jsdialog_type_t type, const CefString& originUrl,
                  const CefString& message, const CefString& defaultPrompt) override;
  bool onBeforeUnloadDialog(uint64_t questionId, const CefString& message, bool isReload) override;
  PopupDecision onBeforePopup(const PopupRequest& request) override;
  void onAfterCreated() override;
  void onBeforeClose() override;

  static constexpr jlong kPopupNotAnswered = -2;
  static constexpr jlong kPopupLoadHere = -1;
  static constexpr jlong kPopupCancel = 0;
  // The peer's answer; false without the method or when it throws (the page then gets CEF's
  // failure for an unhandled query).
  bool onQuery(uint64_t questionId, const CefString& request, bool persistent) override;
  void onImeCompositionRangeChanged(const CefRange& range,
                                    const std::vector<CefRect>& characterBounds) override;
  // TrustQuestionEvents.cpp.
  bool onPermissionRequest(uint64_t questionId, const CefString& origin, uint32_t permissionTypes,
                           uint32_t mediaTypes) override;
  bool onAuthRequest(uint64_t questionId, const AuthRequest& request) override;
  bool onCertificateError(uint64_t questionId, int errorCode, const CefString& requestUrl,
                          const CertificateSummary& certificate) override;
  // Drags (DragEvents.cpp): the peer's answer (false without the method or when it throws:
  // the drag is refused), and the page's drop answer.
  bool onStartDragging(const DragContent& data, uint32_t allowedOps, int x, int y) override;
  void onUpdateDragCursor(uint32_t operation) override;
  void onFindResult(int identifier, int count, const CefRect& selectionRect,
                    int activeMatchOrdinal, bool finalUpdate) override;

 private:
  // Looks up the dialog methods of `cls` (DialogEvents.cpp); true when it has any.
  bool findDialogMethods(JNIEnv* env, jclass cls);
  // Looks the file question methods up (FileQuestionEvents.cpp); whether any was found.
  bool findFileQuestionMethods(JNIEnv* env, jclass cls);
  // Calls a download method (boolean or void) with `item`; false when it did not return true.
  bool callWithDownload(jmethodID method, bool returnsBoolean, uint64_t questionId,
                        const DownloadSnapshot& item, const char* name);
  // The mouse's events (MouseEvents.cpp).
  void onTooltip(const CefString& text) override;
  void onStatusMessage(const CefString& value) override;
  bool onContextMenu(uint64_t questionId, const ContextMenu& menu) override;

 private:
  // Looks up the mouse's methods (MouseEvents.cpp); true when the class has any.
  bool findMouseMethods(JNIEnv* env, jclass cls);
  // Looks up the trust question methods (TrustQuestionEvents.cpp); true when it has any.
  bool findTrustQuestionMethods(JNIEnv* env, jclass cls);
  // Looks up the drag methods (DragEvents.cpp); true when the class has any.
  bool findDragMethods(JNIEnv* env, jclass cls);
  JavaPageEvents() = default;
  // The calling thread's environment, or null (logged).
  static JNIEnv* callbackEnv();
  // Calls a String-taking method with `text`.
  void callWithText(jmethodID method, const CefString& text, const char* name);

  jobject javaPeer = nullptr;  // global reference
  jmethodID onLoadStartMethod = nullptr;
  jmethodID onLoadEndMethod = nullptr;
  jmethodID onLoadErrorMethod = nullptr;
  jmethodID onLoadingStateChangeMethod = nullptr;
  jmethodID onTitleChangeMethod = nullptr;
  jmethodID onAddressChangeMethod = nullptr;
  jmethodID onCursorChangeMethod = nullptr;
  jmethodID onQuestionWithdrawnMethod = nullptr;
  jmethodID onJSDialogMethod = nullptr;
  jmethodID onBeforeUnloadDialogMethod = nullptr;
  jmethodID onBeforePopupMethod = nullptr;
  jmethodID onAfterCreatedMethod = nullptr;
  jmethodID onBeforeCloseMethod = nullptr;
  jmethodID onFileDialogMethod = nullptr;
  jmethodID onBeforeDownloadMethod = nullptr;
  jmethodID onDownloadUpdatedMethod = nullptr;
  jmethodID onTooltipMethod = nullptr;
  jmethodID onStatusMessageMethod = nullptr;
  jmethodID onContextMenuMethod = nullptr;
  jmethodID onQueryMethod = nullptr;
  jmethodID onImeCompositionRangeChangedMethod = nullptr;
  jmethodID onPermissionRequestMethod = nullptr;
  jmethodID onAuthRequestMethod = nullptr;
  jmethodID onCertificateErrorMethod = nullptr;
  jmethodID onStartDraggingMethod = nullptr;
  jmethodID onUpdateDragCursorMethod = nullptr;
  jmethodID onFindResultMethod = nullptr;
};

}  // namespace jni
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_PAGE_EVENTS_H_
