// Natives of tarnwick.cef.jni.JNIBrowser for every mouse button with modifiers, and the edit
// commands. They run on the calling Java thread; each reaches its browser through withBrowserClient
// (a handle that is not live makes them do nothing).
#include <jni.h>

#include <cstdint>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "include/base/cef_logging.h"

using tavrel::BrowserClient;
using tavrel::EditCommand;
using tavrel::jni::withBrowserClient;

extern "C" {

// private native void sendMouseClickWithButton(int x, int y, int button, boolean mouseUp,
//     int clickCount, int modifiers);
// `button` is MouseButton's code (0-3), `modifiers` CEF's event flags as unsigned bits.
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_sendMouseClickWithButton(JNIEnv* env,
                                                                                 jobject self,
                                                                                 jint x,
                                                                                 jint y,
                                                                                 jint button,
                                                                                 jboolean mouseUp,
                                                                                 jint clickCount,
                                                                                 jint modifiers) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    if (button < MBT_LEFT || button > MBT_RIGHT) {
      LOG(WARNING) << "sendMouseClickEvent: mouse button " << button
                   << " is not 0-2; event dropped";
      return;
    }
    client->sendMouseClickEvent(x, y, static_cast<cef_mouse_button_type_t>(button),
                                mouseUp == JNI_TRUE, clickCount, static_cast<uint32_t>(modifiers));
  });
}

// private native void sendMouseMoveWithModifiers(int x, int y, boolean mouseLeave,
//     int modifiers);
JNIEXPORT void JNICALL
Java_tarnwick_cef_jni_JNIBrowser_sendMouseMoveWithModifiers(JNIEnv* env,
                                                            jobject self,
                                                            jint x,
                                                            jint y,
                                                            jboolean mouseLeave,
                                                            jint modifiers) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->sendMouseMoveEvent(x, y, mouseLeave == JNI_TRUE, static_cast<uint32_t>(modifiers));
  });
}

// private native void sendMouseWheelWithModifiers(int x, int y, int deltaX, int deltaY,
//     int modifiers);
JNIEXPORT void JNICALL
Java_tarnwick_cef_jni_JNIBrowser_sendMouseWheelWithModifiers(JNIEnv* env,
                                                             jobject self,
                                                             jint x,
                                                             jint y,
                                                             jint deltaX,
                                                             jint deltaY,
                                                             jint modifiers) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->sendMouseWheelEvent(x, y, deltaX, deltaY, static_cast<uint32_t>(modifiers));
  });
}

// private native void editCommand(int command);
// 0 undo, 1 redo, 2 cut, 3 copy, 4 paste, 5 delete, 6 select all.
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_editCommand(JNIEnv* env,
                                                                    jobject self,
                                                                    jint command) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    if (command < 0 || command > static_cast<jint>(EditCommand::kSelectAll)) {
      LOG(WARNING) << "editCommand: command " << command << " is not 0-6; ignored";
      return;
    }
    client->editCommand(static_cast<EditCommand>(command));
  });
}

}  // extern "C"
