// Small helpers of the natives that take text and refuse arguments (PdfNatives, CookieNatives).
#ifndef TAVREL_NATIVE_JNI_NATIVEARGUMENTS_H_
#define TAVREL_NATIVE_JNI_NATIVEARGUMENTS_H_

#include <jni.h>

#include <string>

#include "JNIHelper.h"
#include "include/internal/cef_string.h"

namespace tavrel {
namespace jni {

// The UTF-8 text of `text`; empty for null.
inline std::string utf8Of(JNIEnv* env, jstring text) {
  return text ? CefString(JNIHelper::toUtf16(env, text)).ToString() : std::string();
}

// Leaves an IllegalArgumentException with `message` pending for the caller.
inline void throwIllegalArgument(JNIEnv* env, const char* message) {
  if (jclass cls = JNIHelper::resolveClass(env, "java/lang/IllegalArgumentException")) {
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
  }
}

}  // namespace jni
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_NATIVEARGUMENTS_H_
