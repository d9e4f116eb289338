// Natives of tarnwick.cef.jni.JNIBrowser for keyboard input and focus. They run on the calling Java
// thread; each works on its browser through withBrowserClient (a handle that is not live makes them
// do nothing).
#include <jni.h>

#include <cstdint>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "include/base/cef_logging.h"

using tavrel::BrowserClient;
using tavrel::jni::withBrowserClient;

extern "C" {

// private native void sendKeyEvent(int type, int modifiers, int windowsKeyCode,
//     int nativeKeyCode, boolean isSystemKey, char character, char unmodifiedCharacter);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_sendKeyEvent(JNIEnv* env,
                                                                     jobject self,
                                                                     jint type,
                                                                     jint modifiers,
                                                                     jint windowsKeyCode,
                                                                     jint nativeKeyCode,
                                                                     jboolean isSystemKey,
                                                                     jchar character,
                                                                     jchar unmodifiedCharacter) {
  // The Java side only passes KeyEvent.Type codes; anything else would be an invalid enum value.
  if (type < KEYEVENT_RAWKEYDOWN || type > KEYEVENT_CHAR) {
    LOG(WARNING) << "sendKeyEvent: key event type " << type << " is not 0-3; event dropped";
    return;
  }
  CefKeyEvent event;
  event.type = static_cast<cef_key_event_type_t>(type);
  event.modifiers = static_cast<uint32_t>(modifiers);
  event.windows_key_code = windowsKeyCode;
  event.native_key_code = nativeKeyCode;
  event.is_system_key = isSystemKey == JNI_TRUE ? 1 : 0;
  event.character = static_cast<char16_t>(character);
  event.unmodified_character = static_cast<char16_t>(unmodifiedCharacter);
  withBrowserClient(env, self,
                    [&](const CefRefPtr<BrowserClient>& client) { client->sendKeyEvent(event); });
}

// private native void setFocus(boolean focus);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_setFocus(JNIEnv* env,
                                                                 jobject self,
                                                                 jboolean focus) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->setFocus(focus == JNI_TRUE);
  });
}

}  // extern "C"
