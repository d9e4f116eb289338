// The load hook and the natives of tarnwick.cef.jni.JNICef, which start, pump, stop and shut down
// the CEF runtime. The Java thread that calls initializeNative becomes CEF's UI thread; the loop
// natives and shutdownNative run on it, quitMessageLoop on any thread.
#include <jni.h>

#include "CefUtil.h"
#include "JNIHelper.h"
#include "include/internal/cef_string.h"

extern "C" {

// Runs on the thread that loads the library, before any native can be called. Looks nothing up and
// calls nothing of CEF.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  tavrel::JNIHelper::initialize(vm);
  return JNI_VERSION_1_6;
}

// private static native boolean initializeNative(String cefExtractionDir);
JNIEXPORT jboolean JNICALL Java_tarnwick_cef_jni_JNICef_initializeNative(JNIEnv* env,
                                                                         jclass,
                                                                         jstring cefExtractionDir) {
  if (!cefExtractionDir)
    return JNI_FALSE;
  // Read as UTF-16 and converted to real UTF-8: the VM's modified UTF-8 would garble characters
  // outside the BMP.
  const std::string directory =
      CefString(tavrel::JNIHelper::toUtf16(env, cefExtractionDir)).ToString();
  return tavrel::CefUtil::initialize(directory) ? JNI_TRUE : JNI_FALSE;
}

// private static native void runMessageLoop();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICef_runMessageLoop(JNIEnv*, jclass) {
  tavrel::CefUtil::runMessageLoop();
}

// private static native void doMessageLoopWork();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICef_doMessageLoopWork(JNIEnv*, jclass) {
  tavrel::CefUtil::doMessageLoopWork();
}

// private static native void quitMessageLoop();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICef_quitMessageLoop(JNIEnv*, jclass) {
  tavrel::CefUtil::quitMessageLoop();
}

// private static native void shutdownNative();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICef_shutdownNative(JNIEnv*, jclass) {
  tavrel::CefUtil::shutdown();
}

}  // extern "C"
