/*
 * Forwards a browser's page events to optional methods of a Java peer object. createFor looks each
 * method up once on the peer's class and keeps a global reference to the peer only when at least
 * one method exists. Each event handler then skips its work when its method ID is null, fetches a
 * JNI environment, turns CEF strings and rectangles into Java values, makes the call and clears
 * any exception the Java side threw. The method IDs and the peer reference are set once in
 * createFor and released in the destructor.
 */
#include "PageEvents.h"

#include <exception>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {
namespace jni {

// An optional method: null without a trace when the class has no such method.
jmethodID optionalMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  // With an exception pending, most JNI calls are not allowed, so the later lookups in createFor
  // depend on this being cleared.
  jmethodID method = env->GetMethodID(cls, name, signature);
  if (!method)
    env->ExceptionClear();  // the NoSuchMethodError of an absent method
  return method;
}

// A new Java string holding `text` (UTF-16 as it is, so nothing is lost on the way).
jstring newString(JNIEnv* env, const CefString& text) {
  // The length is counted in UTF-16 units, so one character outside the BMP is passed as two
  // units. Returns null with an exception pending when allocation fails; callers check for this.
  return env->NewString(reinterpret_cast<const jchar*>(text.c_str()),
                        static_cast<jsize>(text.length()));
}

std::shared_ptr<JavaPageEvents> JavaPageEvents::createFor(JNIEnv* env, jobject peer) {
  // A null peer gets no sink, so the browser receives no events.
  if (!peer)
    return nullptr;
  std::shared_ptr<JavaPageEvents> events(new JavaPageEvents());
  // Frees the class's local reference when createFor returns; the method IDs stay valid without
  // it.
  ScopedLocalRef<jclass> peerClass(env, env->GetObjectClass(peer));
  jclass cls = peerClass.get();
  events->onLoadStartMethod = optionalMethod(env, cls, "onLoadStart", "()V");
  events->onLoadEndMethod = optionalMethod(env, cls, "onLoadEnd", "(I)V");
  events->onLoadErrorMethod =
      optionalMethod(env, cls, "onLoadError", "(ILjava/lang/String;Ljava/lang/String;)V");
  events->onLoadingStateChangeMethod = optionalMethod(env, cls, "onLoadingStateChange", "(ZZZ)V");
  events->onTitleChangeMethod = optionalMethod(env, cls, "onTitleChange", "(Ljava/lang/String;)V");
  events->onAddressChangeMethod =
      optionalMethod(env, cls, "onAddressChange", "(Ljava/lang/String;)V");
  events->onCursorChangeMethod = optionalMethod(env, cls, "onCursorChange", "(I)V");
  events->onQuestionWithdrawnMethod = optionalMethod(env, cls, "onQuestionWithdrawn", "(J)V");
  events->onQueryMethod = optionalMethod(env, cls, "onQuery", "(JLjava/lang/String;Z)Z");
  events->onImeCompositionRangeChangedMethod =
      optionalMethod(env, cls, "onImeCompositionRangeChanged", "(II[I)V");
  events->onFindResultMethod = optionalMethod(env, cls, "onFindResult", "(IIIIIIIZ)V");
  // Gathers the IDs so that the check below covers them along with the groups looked up in the
  // other event files.
  const jmethodID found[] = {
      events->onLoadStartMethod,          events->onLoadEndMethod,
      events->onLoadErrorMethod,          events->onLoadingStateChangeMethod,
      events->onTitleChangeMethod,        events->onAddressChangeMethod,
      events->onCursorChangeMethod,       events->onQuestionWithdrawnMethod,
      events->onQueryMethod,
      events->onImeCompositionRangeChangedMethod,
      events->onFindResultMethod,
  };
  // Each find call sits on the left of `||`, so it always runs; written as `any || find...`, a
  // true `any` would skip that group's lookup and leave its IDs null.
  bool any = events->findDialogMethods(env, cls);
  any = events->findFileQuestionMethods(env, cls) || any;
  any = events->findMouseMethods(env, cls) || any;
  any = events->findTrustQuestionMethods(env, cls) || any;
  any = events->findDragMethods(env, cls) || any;
  for (jmethodID method : found)
    any = any || method != nullptr;
  // Returning here drops `events` before any global reference is taken, so the destructor sees a
  // null peer.
  if (!any)
    return nullptr;
  // Taken last and only for a kept sink, because the local `peer` reference ends when the native
  // returns.
  events->javaPeer = env->NewGlobalRef(peer);
  return events;
}

JavaPageEvents::~JavaPageEvents() {
  // True for a sink that createFor discards because no method was found.
  if (!javaPeer)
    return;
  // Uses the attaching lookup because the last owner may drop the sink on a thread that is not
  // attached to the JVM.
  if (JNIEnv* env = callbackEnv())
    env->DeleteGlobalRef(javaPeer);
  else
    LOG(WARNING) << "JavaPageEvents: no JNI environment, Java reference not released";
}

JNIEnv* JavaPageEvents::callbackEnv() {
  try {
    // A thrown std::exception is logged and turned into null, so the event handlers simply skip
    // the event.
    return JNIHelper::getEnv(true);
  } catch (const std::exception& e) {
    LOG(ERROR) << "JavaPageEvents: " << e.what();
    return nullptr;
  }
}

void JavaPageEvents::onLoadStart() {
  if (!onLoadStartMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onLoadStartMethod);
    // Clearing leaves the thread able to make JNI calls, so the next event is delivered.
    JNIHelper::clearPendingException(env, "onLoadStart");
  }
}

void JavaPageEvents::onLoadEnd(int httpStatusCode) {
  if (!onLoadEndMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onLoadEndMethod, static_cast<jint>(httpStatusCode));
    JNIHelper::clearPendingException(env, "onLoadEnd");
  }
}

void JavaPageEvents::onLoadError(int errorCode,
                                 const CefString& errorText,
                                 const CefString& failedUrl) {
  if (!onLoadErrorMethod)
    return;
  JNIEnv* env = callbackEnv();
  if (!env)
    return;
  // Both strings are created before the call; the scoped references delete them on every return
  // path.
  ScopedLocalRef<jstring> text(env, newString(env, errorText));
  ScopedLocalRef<jstring> url(env, newString(env, failedUrl));
  // If either allocation fails the call is skipped, so the peer never receives a null string.
  if (!text || !url) {
    JNIHelper::clearPendingException(env, "onLoadError");  // out of memory for the strings
    return;
  }
  env->CallVoidMethod(javaPeer, onLoadErrorMethod, static_cast<jint>(errorCode), text.get(),
                      url.get());
  JNIHelper::clearPendingException(env, "onLoadError");
}

void JavaPageEvents::onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) {
  if (!onLoadingStateChangeMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onLoadingStateChangeMethod, isLoading ? JNI_TRUE : JNI_FALSE,
                        canGoBack ? JNI_TRUE : JNI_FALSE, canGoForward ? JNI_TRUE : JNI_FALSE);
    JNIHelper::clearPendingException(env, "onLoadingStateChange");
  }
}

void JavaPageEvents::onTitleChange(const CefString& title) {
  callWithText(onTitleChangeMethod, title, "onTitleChange");
}

void JavaPageEvents::onAddressChange(const CefString& url) {
  callWithText(onAddressChangeMethod, url, "onAddressChange");
}

void JavaPageEvents::onCursorChange(cef_cursor_type_t type) {
  if (!onCursorChangeMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onCursorChangeMethod, static_cast<jint>(type));
    JNIHelper::clearPendingException(env, "onCursorChange");
  }
}

void JavaPageEvents::onQuestionWithdrawn(uint64_t id) {
  if (!onQuestionWithdrawnMethod)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onQuestionWithdrawnMethod, static_cast<jlong>(id));
    JNIHelper::clearPendingException(env, "onQuestionWithdrawn");
  }
}

bool JavaPageEvents::onQuery(uint64_t questionId, const CefString& request, bool persistent) {
  if (!onQueryMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> text(env, newString(env, request));
  if (!text) {
    JNIHelper::clearPendingException(env, "onQuery");
    return false;
  }
  // The result is undefined when the method throws, so the exception check must come before
  // `taken` is read.
  const jboolean taken = env->CallBooleanMethod(javaPeer, onQueryMethod,
                                                static_cast<jlong>(questionId), text.get(),
                                                persistent ? JNI_TRUE : JNI_FALSE);
  if (env->ExceptionCheck()) {
    JNIHelper::clearPendingException(env, "onQuery");
    return false;
  }
  // Any value other than JNI_TRUE leaves the query unanswered here.
  return taken == JNI_TRUE;
}

void JavaPageEvents::onImeCompositionRangeChanged(const CefRange& range,
                                                  const std::vector<CefRect>& characterBounds) {
  if (!onImeCompositionRangeChangedMethod)
    return;
  JNIEnv* env = callbackEnv();
  if (!env)
    return;
  // x, y, width, height of each character, one flat array: no Java objects made here.
  std::vector<jint> flat;
  // Four ints per character; for example, 3 characters give 12 ints.
  flat.reserve(characterBounds.size() * 4);
  for (const CefRect& r : characterBounds) {
    flat.push_back(r.x);
    flat.push_back(r.y);
    flat.push_back(r.width);
    flat.push_back(r.height);
  }
  // With no characters this creates an array of length 0 rather than null, so the peer always
  // receives an array.
  ScopedLocalRef<jintArray> bounds(env, env->NewIntArray(static_cast<jsize>(flat.size())));
  if (!bounds) {
    JNIHelper::clearPendingException(env, "onImeCompositionRangeChanged");
    return;
  }
  // Skipped when empty, where data() may be null.
  if (!flat.empty())
    env->SetIntArrayRegion(bounds.get(), 0, static_cast<jsize>(flat.size()), flat.data());
  // The range ends are narrowed to jint to match the "(II[I)V" signature.
  env->CallVoidMethod(javaPeer, onImeCompositionRangeChangedMethod, static_cast<jint>(range.from),
                      static_cast<jint>(range.to), bounds.get());
  JNIHelper::clearPendingException(env, "onImeCompositionRangeChanged");
}

void JavaPageEvents::onFindResult(int identifier, int count, const CefRect& selectionRect,
                                  int activeMatchOrdinal, bool finalUpdate) {
  if (!onFindResultMethod)
    return;
  JNIEnv* env = callbackEnv();
  if (!env)
    return;
  // The rectangle is passed as four ints, so no Java object is allocated per find update.
  env->CallVoidMethod(javaPeer, onFindResultMethod, static_cast<jint>(identifier),
                      static_cast<jint>(count), static_cast<jint>(selectionRect.x),
                      static_cast<jint>(selectionRect.y), static_cast<jint>(selectionRect.width),
                      static_cast<jint>(selectionRect.height),
                      static_cast<jint>(activeMatchOrdinal), finalUpdate ? JNI_TRUE : JNI_FALSE);
  JNIHelper::clearPendingException(env, "onFindResult");
}

// Shared by the title and address events; like the other handlers, it does nothing when the method
// is absent or no environment is available.
void JavaPageEvents::callWithText(jmethodID method, const CefString& text, const char* name) {
  if (!method)
    return;
  JNIEnv* env = callbackEnv();
  if (!env)
    return;
  ScopedLocalRef<jstring> value(env, newString(env, text));
  if (!value) {
    JNIHelper::clearPendingException(env, name);
    return;
  }
  env->CallVoidMethod(javaPeer, method, value.get());
  JNIHelper::clearPendingException(env, name);
}

}  // namespace jni
}  // namespace tavrel
