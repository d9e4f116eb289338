// Owns one JNI local reference and deletes it when the scope ends, so no early return leaks it.
#ifndef TAVREL_NATIVE_JNI_SCOPEDLOCALREF_H_
#define TAVREL_NATIVE_JNI_SCOPEDLOCALREF_H_

#include <jni.h>

namespace tavrel {

// Not thread-safe: a local reference belongs to the thread and native frame that created it.
template <typename T>
class ScopedLocalRef {
 public:
  // `env` must outlive this; `ref` may be null.
  ScopedLocalRef(JNIEnv* env, T ref) : env(env), ref(ref) {}
  ~ScopedLocalRef() {
    if (ref)
      env->DeleteLocalRef(ref);
  }
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;

  T get() const { return ref; }
  explicit operator bool() const { return ref != nullptr; }

 private:
  JNIEnv* const env;
  const T ref;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_SCOPEDLOCALREF_H_
