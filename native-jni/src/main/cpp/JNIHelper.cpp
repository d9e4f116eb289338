/*
 * Implements JNIHelper over one process-wide VM pointer and one cached environment per thread.
 * getEnv(true) asks isAttached, which fills the cache through GetEnv, and calls
 * attachCurrentThread only for a thread the VM reports detached. attachUntilThreadEnds also arms a
 * thread-local guard whose destructor detaches that thread when it ends. The lookups log and clear
 * their own failures. takePendingException clears a Java error before describe calls its toString,
 * because JNI calls are not allowed while an exception is pending.
 */
#include "JNIHelper.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"
#include "include/internal/cef_string.h"

namespace tavrel {
namespace {

// Written once by the load hook before any native or callback can run; read-only afterwards.
JavaVM* javaVM = nullptr;
// This thread's environment once GetEnv or the attach has written it; null on every new thread.
thread_local JNIEnv* threadEnv = nullptr;

// Detaches its thread when the thread ends, if attachUntilThreadEnds attached it.
struct DetachAtThreadEnd {
  // Set only by attachUntilThreadEnds, so a thread attached in any other way is never detached
  // here.
  bool armed = false;
  ~DetachAtThreadEnd() {
    if (armed && javaVM)
      javaVM->DetachCurrentThread();
  }
};
thread_local DetachAtThreadEnd detachAtThreadEnd;

// Every entry point that uses the VM calls this first, so a call before the load hook stops the
// process instead of dereferencing null.
JavaVM* requireVm() {
  if (!javaVM) {
    LOG(ERROR) << "JNIHelper not initialized";
    std::abort();
  }
  return javaVM;
}

// A failed FindClass or GetMethodID leaves an error such as NoClassDefFoundError pending, and any
// further JNI call would be illegal until it is cleared.
void clearLookupError(JNIEnv* env) {
  if (env->ExceptionCheck())
    env->ExceptionClear();
}

// Expects no exception pending. If toString cannot be found or throws, that second error is
// cleared and a fixed text is returned, so describing never leaves an error behind.
std::string describe(JNIEnv* env, jthrowable error) {
  ScopedLocalRef<jclass> cls(env, env->GetObjectClass(error));
  jmethodID toString = env->GetMethodID(cls.get(), "toString", "()Ljava/lang/String;");
  if (!toString) {
    env->ExceptionClear();
    return "(no description)";
  }
  ScopedLocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(error, toString)));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return "(no description)";
  }
  return CefString(JNIHelper::toUtf16(env, text.get())).ToString();
}

}  // namespace

void JNIHelper::initialize(JavaVM* vm) {
  VLOG(1) << "jvm = " << static_cast<const void*>(vm);
  if (javaVM) {
    LOG(WARNING) << "JNIHelper already initialized";
    return;
  }
  javaVM = vm;
}

// GetEnv writes straight into the cache. Per JNI it stores null when it fails, so the cache fills
// only for an attached thread. A status such as JNI_EVERSION counts as attached yet leaves the
// cache null.
bool JNIHelper::isAttached() {
  JavaVM* vm = requireVm();
  if (threadEnv)
    return true;
  const jint status = vm->GetEnv(reinterpret_cast<void**>(&threadEnv), JNI_VERSION_1_6);
  VLOG(1) << "stat " << status;
  return status != JNI_EDETACHED;
}

void JNIHelper::attachCurrentThread() {
  JavaVM* vm = requireVm();
  if (threadEnv)
    return;
  if (vm->GetEnv(reinterpret_cast<void**>(&threadEnv), JNI_VERSION_1_6) != JNI_EDETACHED)
    return;
  // The VM copies the name during the attach; Java thread dumps show it.
  std::string name = "C++ Thread id: " + std::to_string(currentThreadId());
  // JavaVMAttachArgs takes a non-const char pointer, so the name is copied into a writable,
  // NUL-terminated buffer.
  std::vector<char> nameCopy(name.begin(), name.end());
  nameCopy.push_back('\0');
  JavaVMAttachArgs args;
  args.version = JNI_VERSION_1_6;
  args.name = nameCopy.data();
  args.group = nullptr;
  // Attached as a daemon, so the VM's shutdown does not wait for native threads that are still
  // attached. A failed attach resets the cache before throwing.
  if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&threadEnv), &args) != JNI_OK) {
    threadEnv = nullptr;
    throw std::runtime_error("Could not attach thread to jvm!");
  }
  LOG(INFO) << "Thread '" << name << "' sucessfully attached to JVM.";
}

jint JNIHelper::detachCurrentThread() {
  JavaVM* vm = requireVm();
  const jint status = vm->DetachCurrentThread();
  // The cache is kept on failure, because the thread is then still attached.
  if (status == JNI_OK)
    threadEnv = nullptr;
  return status;
}

JNIEnv* JNIHelper::attachUntilThreadEnds() {
  // Checked before getEnv attaches. Only a thread that was not attached before gets the guard
  // armed. If getEnv throws, nothing is armed.
  const bool attachedBefore = isAttached();
  JNIEnv* env = getEnv(true);
  if (!attachedBefore && env)
    detachAtThreadEnd.armed = true;
  return env;
}

JNIEnv* JNIHelper::getEnv(bool attachIfNeeded) {
  requireVm();
  // The cached pointer short-circuits both checks. isAttached may fill the cache, and then no
  // attach happens.
  if (attachIfNeeded && !threadEnv && !isAttached()) {
    LOG(INFO) << "Thread " << currentThreadId() << " was automatically attached to JVM!";
    attachCurrentThread();
  }
  return threadEnv;
}

jclass JNIHelper::resolveClass(JNIEnv* env, const char* name) {
  jclass cls = env->FindClass(name);
  if (!cls) {
    LOG(ERROR) << "Failed to resolve class " << name;
    clearLookupError(env);
  }
  return cls;
}

jmethodID JNIHelper::resolveMethod(JNIEnv* env,
                                   jclass cls,
                                   const char* name,
                                   const char* signature) {
  jmethodID method = env->GetMethodID(cls, name, signature);
  if (!method) {
    LOG(ERROR) << "Failed to resolve Method " << name << " ( " << signature << ")";
    clearLookupError(env);
  }
  return method;
}

jfieldID JNIHelper::resolveField(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  jfieldID field = env->GetFieldID(cls, name, signature);
  if (!field) {
    LOG(ERROR) << "Failed to resolve Field " << name << " ( " << signature << " )";
    clearLookupError(env);
  }
  return field;
}

bool JNIHelper::clearPendingException(JNIEnv* env, const char* call) {
  if (!env->ExceptionCheck())
    return false;
  LOG(WARNING) << "Java exception in " << call << ": " << takePendingException(env);
  return true;
}

std::string JNIHelper::takePendingException(JNIEnv* env) {
  if (!env->ExceptionCheck())
    return std::string();
  // The reference is taken before clearing, and it is cleared before describe, whose toString call
  // needs no error pending.
  ScopedLocalRef<jthrowable> error(env, env->ExceptionOccurred());
  env->ExceptionClear();
  return describe(env, error.get());
}

std::u16string JNIHelper::toUtf16(JNIEnv* env, jstring text) {
  if (!text)
    return std::u16string();
  const jsize length = env->GetStringLength(text);
  // Length is in UTF-16 units, so text with one character outside the BMP after "a" has length 3.
  // GetStringRegion fills the preallocated buffer, skipped for an empty string.
  std::u16string result(static_cast<size_t>(length), u'\0');
  if (length > 0)
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(&result[0]));
  return result;
}

}  // namespace tavrel
