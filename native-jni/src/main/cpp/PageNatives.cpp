// Natives of tarnwick.cef.jni.JNIBrowser for history, loading and scripts. They run on the calling
// Java thread; each works on its browser through withBrowserClient and does nothing without one.
#include <jni.h>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"

using tavrel::BrowserClient;
using tavrel::jni::withBrowserClient;
using tavrel::JNIHelper::toUtf16;

extern "C" {

// private native void goBack();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_goBack(JNIEnv* env, jobject self) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) { client->goBack(); });
}

// private native void goForward();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_goForward(JNIEnv* env, jobject self) {
  withBrowserClient(env, self,
                    [&](const CefRefPtr<BrowserClient>& client) { client->goForward(); });
}

// private native void stopLoad();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_stopLoad(JNIEnv* env, jobject self) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) { client->stopLoad(); });
}

// private native void executeJavaScript(String code, String url, int line);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_executeJavaScript(JNIEnv* env,
                                                                          jobject self,
                                                                          jstring code,
                                                                          jstring url,
                                                                          jint line) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->executeJavaScript(CefString(toUtf16(env, code)), CefString(toUtf16(env, url)), line);
  });
}

}  // extern "C"
