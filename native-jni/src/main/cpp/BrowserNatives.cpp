// Natives of tarnwick.cef.jni.JNIBrowser for the browser's life, navigation, mouse input and
// resizing. They run on the calling Java thread; each works on its browser through
// withBrowserClient (a handle that is not live makes them do nothing).
#include <jni.h>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"
#include "PageEvents.h"
#include "RenderHandler.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"

using tavrel::BrowserClient;
using tavrel::jni::withBrowserClient;
using tavrel::JNIHelper::toUtf16;

extern "C" {

// private static native long createBrowser(String url, Object renderHandlerPeer);
// Returns 0, and keeps nothing of what it made, when CEF refuses to create the browser.
JNIEXPORT jlong JNICALL Java_tarnwick_cef_jni_JNIBrowser_createBrowser(JNIEnv* env,
                                                                       jclass,
                                                                       jstring url,
                                                                       jobject peer) {
  const CefString cefUrl(toUtf16(env, url));
  CefRefPtr<tavrel::RenderHandler> renderHandler = new tavrel::RenderHandler(env, peer);

  CefWindowInfo windowInfo;
  windowInfo.SetAsWindowless(kNullWindowHandle);
  CefBrowserSettings settings;
  // Page events reach the peer's optional event methods, if its class has any.
  CefRefPtr<BrowserClient> client =
      new BrowserClient(renderHandler, tavrel::jni::JavaPageEvents::createFor(env, peer));
  if (!CefBrowserHost::CreateBrowser(windowInfo, client, cefUrl, settings, nullptr, nullptr)) {
    // Dropping the last references here destroys the client and the handler, which gives the peer
    // back to Java.
    LOG(WARNING) << "CreateBrowser failed; no browser was created";
    return 0;
  }
  return tavrel::jni::registerBrowser(client);
}

// private native void closeBrowser();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_closeBrowser(JNIEnv* env, jobject self) {
  LOG(INFO) << "closing Browser";
  // The table's reference, dropped when this returns; a second close finds nothing.
  tavrel::jni::withUnregisteredBrowserClient(
      env, self, [](const CefRefPtr<BrowserClient>& client) { client->closeBrowser(); });
}

// private native boolean isReady();
JNIEXPORT jboolean JNICALL Java_tarnwick_cef_jni_JNIBrowser_isReady(JNIEnv* env, jobject self) {
  bool ready = false;
  withBrowserClient(env, self,
                    [&](const CefRefPtr<BrowserClient>& client) { ready = client->isReady(); });
  return ready ? JNI_TRUE : JNI_FALSE;
}

// private native void loadURL(String url);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_loadURL(JNIEnv* env,
                                                                jobject self,
                                                                jstring url) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->loadURL(CefString(toUtf16(env, url)));
  });
}

// private native void reload(boolean ignoreCache);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_reload(JNIEnv* env,
                                                               jobject self,
                                                               jboolean ignoreCache) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->reload(ignoreCache == JNI_TRUE);
  });
}

// private native void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_sendMouseClickEvent(JNIEnv* env,
                                                                            jobject self,
                                                                            jint x,
                                                                            jint y,
                                                                            jboolean mouseUp,
                                                                            jint clickCount) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->sendMouseClickEvent(x, y, mouseUp == JNI_TRUE, clickCount);
  });
}

// private native void sendMouseMoveEvent(int x, int y, boolean mouseLeave);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_sendMouseMoveEvent(JNIEnv* env,
                                                                           jobject self,
                                                                           jint x,
                                                                           jint y,
                                                                           jboolean mouseLeave) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->sendMouseMoveEvent(x, y, mouseLeave == JNI_TRUE);
  });
}

// private native void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_sendMouseWheelEvent(JNIEnv* env,
                                                                            jobject self,
                                                                            jint x,
                                                                            jint y,
                                                                            jint deltaX,
                                                                            jint deltaY) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->sendMouseWheelEvent(x, y, deltaX, deltaY);
  });
}

// private native void wasResized();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_wasResized(JNIEnv* env, jobject self) {
  withBrowserClient(env, self,
                    [&](const CefRefPtr<BrowserClient>& client) { client->wasResized(); });
}

}  // extern "C"
