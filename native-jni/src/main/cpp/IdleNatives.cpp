// Natives of tarnwick.cef.jni.JNIBrowser for a browser's idle cost and sound: hidden or shown, the
// frame rate and muted audio. They run on the calling Java thread; the core posts to CEF.
#include <jni.h>

#include <stdexcept>
#include <string>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"

using tavrel::BrowserClient;
using tavrel::jni::withBrowserClient;

extern "C" {

// private native void wasHidden(boolean hidden);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_wasHidden(JNIEnv* env, jobject self,
                                                                  jboolean hidden) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->setHidden(hidden == JNI_TRUE);
  });
}

// private native void setWindowlessFrameRate(int framesPerSecond);
// A rate outside 1..60 throws IllegalArgumentException and changes nothing.
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_setWindowlessFrameRate(JNIEnv* env,
                                                                               jobject self,
                                                                               jint rate) {
  std::string refused;
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    try {
      client->setFrameRate(rate);
    } catch (const std::invalid_argument& e) {
      refused = e.what();
    }
  });
  if (refused.empty())
    return;
  if (jclass cls = tavrel::JNIHelper::resolveClass(env, "java/lang/IllegalArgumentException")) {
    env->ThrowNew(cls, refused.c_str());
    env->DeleteLocalRef(cls);
  }
}

// private native void setAudioMuted(boolean muted);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_setAudioMuted(JNIEnv* env, jobject self,
                                                                      jboolean muted) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->setAudioMuted(muted == JNI_TRUE);
  });
}

}  // extern "C"
