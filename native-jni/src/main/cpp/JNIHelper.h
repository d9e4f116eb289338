// The library's access to the Java virtual machine from any thread, and JNI lookups that log their
// failures.
#ifndef TAVREL_NATIVE_JNI_JNIHELPER_H_
#define TAVREL_NATIVE_JNI_JNIHELPER_H_

#include <jni.h>

#include <cstdint>
#include <string>

namespace tavrel {

// Free operations over two pieces of state: the process-wide VM pointer, written once by the load
// hook before any other operation can run and only read afterwards, and a thread-local cached
// JNIEnv, so the attach logic needs no lock. Every VM call asks for JNI_VERSION_1_6.
namespace JNIHelper {

// Stores `vm` (load hook, loading thread). A second call logs a WARNING and keeps the first VM.
void initialize(JavaVM* vm);

// True when the calling thread has an environment: the cached one, or one GetEnv reports. Only
// JNI_EDETACHED counts as not attached.
bool isAttached();

// Attaches the calling thread as a daemon named "C++ Thread id: <id>" unless the VM reports it
// attached (or reports any status but JNI_EDETACHED). Throws std::runtime_error with
// "Could not attach thread to jvm!" when the VM refuses.
void attachCurrentThread();

// Detaches the calling thread; returns the VM's status and forgets the cached environment on
// JNI_OK. Nothing in the library calls it: attached threads stay attached until they end.
jint detachCurrentThread();

// The calling thread's environment, attaching it (as getEnv(true), which may throw) once for the
// thread's whole life: a thread this attached is detached when it ends. For the runtime's own
// threads that call into Java again and again (resource threads, which end unannounced), so each
// call costs no attach and no log lines. A thread attached already (a Java thread) stays as it is.
JNIEnv* attachUntilThreadEnds();

// The calling thread's environment. With `attachIfNeeded` a thread the VM does not know is attached
// first (it may throw as attachCurrentThread does); the result is null when GetEnv reports neither
// an environment nor JNI_EDETACHED (for example JNI_EVERSION). Without it the cached pointer is
// returned as it is, possibly null.
JNIEnv* getEnv(bool attachIfNeeded);

// Lookups: one JNI call each; on failure one ERROR line naming what was asked for, the Java error
// the failed lookup left pending is cleared (so the caller may go on calling JNI) and null is
// returned.
jclass resolveClass(JNIEnv* env, const char* name);
jmethodID resolveMethod(JNIEnv* env, jclass cls, const char* name, const char* signature);
jfieldID resolveField(JNIEnv* env, jclass cls, const char* name, const char* signature);

// After a call into Java: when an exception is pending, clears it, logs a WARNING naming `call`
// with the exception's description (its toString) and returns true; otherwise returns false.
bool clearPendingException(JNIEnv* env, const char* call);

// Clears a pending exception without logging it and returns its description; empty when none was
// pending.
std::string takePendingException(JNIEnv* env);

// The UTF-16 text of `text`; empty for a null reference.
std::u16string toUtf16(JNIEnv* env, jstring text);

// The operating system's numeric id of the calling thread (one implementation per platform).
uint64_t currentThreadId();

}  // namespace JNIHelper
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_JNIHELPER_H_
