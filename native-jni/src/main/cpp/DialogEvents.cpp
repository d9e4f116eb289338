// The JNI events sink's side of a page's dialogs, new windows and closes: optional methods of the
// peer, called on the UI thread (the Java thread that pumps). Dialogs are questions the
// application answers through JNIBrowser.answerQuestion, now or later; a new window is decided by
// the method's return value, at once.
#include <climits>

#include "BrowserHandle.h"
#include "JNIHelper.h"
#include "PageEvents.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {
namespace jni {

namespace {

// Maps a popup feature the page did not set to INT_MIN, so Java can tell "not given" from a real
// 0. For example, xSet 0 with x 0 gives INT_MIN, while xSet 1 with x 0 gives 0.
jint feature(int set, int value) {
  return set ? value : INT_MIN;
}

}  // namespace

// Each lookup is optional, and a method the peer lacks stays null so that its event is skipped.
// The result is true when at least one of the five methods was found.
bool JavaPageEvents::findDialogMethods(JNIEnv* env, jclass cls) {
  onJSDialogMethod = optionalMethod(
      env, cls, "onJSDialog", "(JILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z");
  onBeforeUnloadDialogMethod =
      optionalMethod(env, cls, "onBeforeUnloadDialog", "(JLjava/lang/String;Z)Z");
  onBeforePopupMethod = optionalMethod(env, cls, "onBeforePopup",
                                       "(Ljava/lang/String;Ljava/lang/String;ZIIIII)J");
  onAfterCreatedMethod = optionalMethod(env, cls, "onAfterCreated", "()V");
  onBeforeCloseMethod = optionalMethod(env, cls, "onBeforeClose", "()V");
  return onJSDialogMethod || onBeforeUnloadDialogMethod || onBeforePopupMethod ||
         onAfterCreatedMethod || onBeforeCloseMethod;
}

// Returns true only when the peer's method returned true without throwing. False tells the caller
// that the peer did not take the question.
bool JavaPageEvents::onJSDialog(uint64_t questionId, cef_jsdialog_type_t type,
                                const CefString& originUrl, const CefString& message,
                                const CefString& defaultPrompt) {
  if (!onJSDialogMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> origin(env, newString(env, originUrl));
  ScopedLocalRef<jstring> text(env, newString(env, message));
  ScopedLocalRef<jstring> prompt(env, newString(env, defaultPrompt));
  // All three strings are made before the check. A failed one leaves a pending exception, which
  // must be cleared before this thread makes any further JNI call.
  if (!origin || !text || !prompt) {
    JNIHelper::clearPendingException(env, "onJSDialog");
    return false;
  }
  // The 64-bit question id goes to Java as a signed jlong, so ids above INT64_MAX arrive negative.
  const jboolean taken =
      env->CallBooleanMethod(javaPeer, onJSDialogMethod, static_cast<jlong>(questionId),
                             static_cast<jint>(type), origin.get(), text.get(), prompt.get());
  // A throwing peer counts as not taking the question, whatever the call returned.
  if (JNIHelper::clearPendingException(env, "onJSDialog"))
    return false;
  return taken == JNI_TRUE;
}

// Follows the same steps as onJSDialog, with one string and the reload flag passed as a jboolean.
bool JavaPageEvents::onBeforeUnloadDialog(uint64_t questionId, const CefString& message,
                                          bool isReload) {
  if (!onBeforeUnloadDialogMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> text(env, newString(env, message));
  if (!text) {
    JNIHelper::clearPendingException(env, "onBeforeUnloadDialog");
    return false;
  }
  const jboolean taken =
      env->CallBooleanMethod(javaPeer, onBeforeUnloadDialogMethod, static_cast<jlong>(questionId),
                             text.get(), isReload ? JNI_TRUE : JNI_FALSE);
  if (JNIHelper::clearPendingException(env, "onBeforeUnloadDialog"))
    return false;
  return taken == JNI_TRUE;
}

// A default-built decision is the answer for every failure: no method, no env, a failed string or
// a Java exception.
BrowserEvents::PopupDecision JavaPageEvents::onBeforePopup(const PopupRequest& request) {
  PopupDecision decision;
  if (!onBeforePopupMethod)
    return decision;
  JNIEnv* env = callbackEnv();
  if (!env)
    return decision;
  ScopedLocalRef<jstring> url(env, newString(env, request.targetUrl));
  ScopedLocalRef<jstring> name(env, newString(env, request.targetFrameName));
  if (!url || !name) {
    JNIHelper::clearPendingException(env, "onBeforePopup");
    return decision;
  }
  const CefPopupFeatures& f = request.features;
  // Java returns a long: kPopupNotAnswered, kPopupLoadHere, or a positive key that takePopupClient
  // turns into a client.
  const jlong answer = env->CallLongMethod(
      javaPeer, onBeforePopupMethod, url.get(), name.get(),
      request.userGesture ? JNI_TRUE : JNI_FALSE, static_cast<jint>(request.disposition),
      feature(f.xSet, f.x), feature(f.ySet, f.y), feature(f.widthSet, f.width),
      feature(f.heightSet, f.height));
  if (JNIHelper::clearPendingException(env, "onBeforePopup"))
    return decision;
  if (answer == kPopupNotAnswered)
    return decision;
  // From here the peer has answered, even if no action below applies.
  decision.answered = true;
  if (answer == kPopupLoadHere) {
    decision.action = PopupDecision::kLoadHere;
  } else if (answer > 0) {
    if (CefRefPtr<BrowserClient> client = takePopupClient(answer)) {
      decision.action = PopupDecision::kNewBrowser;
      decision.client = client;
    }
  }
  return decision;
}

// Has no result to report. An exception from the peer is cleared, so the native caller goes on.
void JavaPageEvents::onAfterCreated() {
  if (!onAfterCreatedMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onAfterCreatedMethod);
    JNIHelper::clearPendingException(env, "onAfterCreated");
  }
}

void JavaPageEvents::onBeforeClose() {
  if (!onBeforeCloseMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onBeforeCloseMethod);
    JNIHelper::clearPendingException(env, "onBeforeClose");
  }
}

}  // namespace jni
}  // namespace tavrel
