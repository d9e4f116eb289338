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
//   void onImeCompositionRangeChanged(int from, int to, int[] xywhOfEachCharacter)
// A method the class lacks (or declares with another signature) is never called and costs no log
// line. After each call a pending Java exception is logged (WARNING) and cleared, as for the render
// handler's callbacks; the next event is delivered as usual.
//
// Thread safety: the events run on the CEF UI thread (the Java thread that pumps), one at a time.
// All state is fixed by the constructor; the global reference may be released on any thread.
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
  void onImeCompositionRangeChanged(const CefRange& range,
                                    const std::vector<CefRect>& characterBounds) override;

 private:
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
  jmethodID onImeCompositionRangeChangedMethod = nullptr;
};

}  // namespace jni
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_PAGE_EVENTS_H_
