#include "BrowserHandle.h"

#include <cstdint>
#include <mutex>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"

namespace tavrel {
namespace jni {
namespace {

std::once_flag handleFieldOnce;
jfieldID handleField = nullptr;

}  // namespace

BrowserClient* browserClientOf(JNIEnv* env, jobject self) {
  if (!self)
    return nullptr;
  std::call_once(handleFieldOnce, [env, self] {
    ScopedLocalRef<jclass> cls(env, env->GetObjectClass(self));
    handleField = JNIHelper::resolveField(env, cls.get(), "nativeBrowserHandle", "J");
  });
  if (!handleField)
    return nullptr;
  const jlong handle = env->GetLongField(self, handleField);
  return reinterpret_cast<BrowserClient*>(static_cast<intptr_t>(handle));
}

}  // namespace jni
}  // namespace tavrel
