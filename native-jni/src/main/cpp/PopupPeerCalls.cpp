// The render handler's popup calls to its peer: optional methods, looked up once on the peer's
// class; the Rectangle handed over is of the class the peer's own method names, so peers of any
// class loader work.
#include "JNIHelper.h"
#include "RenderHandler.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// An optional method: null without a trace when the class has no such method.
jmethodID optionalMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  jmethodID method = env->GetMethodID(cls, name, signature);
  if (!method && env->ExceptionCheck())
    env->ExceptionClear();
  return method;
}

}  // namespace

void RenderHandler::resolvePopupMethods(JNIEnv* env, jclass cls) {
  onPopupShowMethod = optionalMethod(env, cls, "onPopupShow", "(Z)V");
  jmethodID sizeMethod = optionalMethod(env, cls, "onPopupSize", "(Ltarnwick/cef/Rectangle;)V");
  if (!sizeMethod)
    return;
  // The parameter's class, through reflection: Method.getParameterTypes()[0].
  ScopedLocalRef<jobject> reflected(env, env->ToReflectedMethod(cls, sizeMethod, JNI_FALSE));
  if (!reflected.get()) {
    JNIHelper::clearPendingException(env, "onPopupSize lookup");
    return;
  }
  ScopedLocalRef<jclass> methodClass(env, env->GetObjectClass(reflected.get()));
  jmethodID parameterTypes =
      env->GetMethodID(methodClass.get(), "getParameterTypes", "()[Ljava/lang/Class;");
  if (!parameterTypes) {
    JNIHelper::clearPendingException(env, "onPopupSize lookup");
    return;
  }
  ScopedLocalRef<jobjectArray> types(
      env, static_cast<jobjectArray>(env->CallObjectMethod(reflected.get(), parameterTypes)));
  if (JNIHelper::clearPendingException(env, "onPopupSize lookup") || !types.get() ||
      env->GetArrayLength(types.get()) != 1)
    return;
  ScopedLocalRef<jclass> rectangle(
      env, static_cast<jclass>(env->GetObjectArrayElement(types.get(), 0)));
  jmethodID constructor = rectangle.get() ? env->GetMethodID(rectangle.get(), "<init>", "(IIII)V")
                                          : nullptr;
  if (!constructor) {
    JNIHelper::clearPendingException(env, "onPopupSize lookup");
    return;
  }
  popupRectangleClass = static_cast<jclass>(env->NewGlobalRef(rectangle.get()));
  popupRectangleConstructor = constructor;
  onPopupSizeMethod = sizeMethod;
}

void RenderHandler::OnPopupShow(CefRefPtr<CefBrowser>, bool show) {
  if (!onPopupShowMethod || !javaPeer)
    return;
  if (JNIEnv* env = callbackEnv()) {
    env->CallVoidMethod(javaPeer, onPopupShowMethod, static_cast<jboolean>(show));
    JNIHelper::clearPendingException(env, "onPopupShow");
  }
}

void RenderHandler::OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& rect) {
  if (!onPopupSizeMethod || !javaPeer)
    return;
  JNIEnv* env = callbackEnv();
  if (!env)
    return;
  ScopedLocalRef<jobject> value(env, env->NewObject(popupRectangleClass, popupRectangleConstructor,
                                                    rect.x, rect.y, rect.width, rect.height));
  if (JNIHelper::clearPendingException(env, "onPopupSize") || !value.get())
    return;
  env->CallVoidMethod(javaPeer, onPopupSizeMethod, value.get());
  JNIHelper::clearPendingException(env, "onPopupSize");
}

}  // namespace tavrel
