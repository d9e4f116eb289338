// The native of tarnwick.cef.jni.JNIBrowser that makes the browser of a popup: its client is made
// now, and CEF creates the browser itself once the opener's OnBeforePopup hands the client over.
#include <jni.h>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "PageEvents.h"
#include "RenderHandler.h"

using tavrel::BrowserClient;

extern "C" {

// private static native long createPopupBrowser(Object renderHandlerPeer);
// UI thread (inside the opener's onBeforePopup). The handle is live at once and waits for its
// popup; a popup that never comes leaves a browser that never becomes ready until it is closed.
JNIEXPORT jlong JNICALL Java_tarnwick_cef_jni_JNIBrowser_createPopupBrowser(JNIEnv* env, jclass,
                                                                            jobject peer) {
  CefRefPtr<tavrel::RenderHandler> renderHandler = new tavrel::RenderHandler(env, peer);
  CefRefPtr<BrowserClient> client =
      new BrowserClient(renderHandler, tavrel::jni::JavaPageEvents::createFor(env, peer));
  const jlong handle = tavrel::jni::registerBrowser(client);
  tavrel::jni::markPopupClient(handle);
  return handle;
}

}  // extern "C"
