// JavaPageEvents' drags (PageEvents.h): the page's drag start and its drop answers, handed to the
// peer's optional methods
//   boolean onStartDragging(String[] texts, int allowedOps, int x, int y)
//   void onUpdateDragCursor(int operation)
// with texts the link URL, link title, fragment text, fragment HTML and base URL.
#include "DragContent.h"
#include "JNIHelper.h"
#include "PageEvents.h"
#include "ScopedLocalRef.h"

namespace tavrel {
namespace jni {

bool JavaPageEvents::findDragMethods(JNIEnv* env, jclass cls) {
  onStartDraggingMethod = optionalMethod(env, cls, "onStartDragging", "([Ljava/lang/String;III)Z");
  onUpdateDragCursorMethod = optionalMethod(env, cls, "onUpdateDragCursor", "(I)V");
  return onStartDraggingMethod || onUpdateDragCursorMethod;
}

bool JavaPageEvents::onStartDragging(const DragContent& data, uint32_t allowedOps, int x, int y) {
  if (!onStartDraggingMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  ScopedLocalRef<jobjectArray> texts(
      env, stringClass ? env->NewObjectArray(5, stringClass.get(), nullptr) : nullptr);
  if (!texts) {
    JNIHelper::clearPendingException(env, "onStartDragging");
    return false;
  }
  const std::string* const values[] = {&data.linkUrl, &data.linkTitle, &data.fragmentText,
                                       &data.fragmentHtml, &data.fragmentBaseUrl};
  for (jsize i = 0; i < 5; ++i) {
    const CefString text(*values[i]);
    ScopedLocalRef<jstring> value(env, env->NewString(reinterpret_cast<const jchar*>(text.c_str()),
                                                      static_cast<jsize>(text.length())));
    if (!value) {
      JNIHelper::clearPendingException(env, "onStartDragging");
      return false;
    }
    env->SetObjectArrayElement(texts.get(), i, value.get());
  }
  const jboolean runs = env->CallBooleanMethod(javaPeer, onStartDraggingMethod, texts.get(),
                                               static_cast<jint>(allowedOps), x, y);
  if (env->ExceptionCheck()) {
    JNIHelper::clearPendingException(env, "onStartDragging");
    return false;
  }
  return runs == JNI_TRUE;
}

void JavaPageEvents::onUpdateDragCursor(uint32_t operation) {
  if (!onUpdateDragCursorMethod)
    return;
  JNIEnv* env = callbackEnv();
  if (!env)
    return;
  env->CallVoidMethod(javaPeer, onUpdateDragCursorMethod, static_cast<jint>(operation));
  JNIHelper::clearPendingException(env, "onUpdateDragCursor");
}

}  // namespace jni
}  // namespace tavrel
