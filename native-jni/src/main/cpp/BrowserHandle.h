// How a native of tarnwick.cef.jni.JNIBrowser finds the browser it acts on. Natives live in files
// of their own by concern (BrowserNatives.cpp, and any further *Natives.cpp), all using this lookup.
#ifndef TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_
#define TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_

#include <jni.h>

#include "BrowserClient.h"

namespace tavrel {
namespace jni {

// The client behind `self` (a JNIBrowser), or null for a null object or a zero handle; every
// native does nothing then. Runs on the calling Java thread. The Java object owns one reference to
// its BrowserClient, whose address it keeps in `nativeBrowserHandle`, from createBrowser to
// closeBrowser.
BrowserClient* browserClientOf(JNIEnv* env, jobject self);

}  // namespace jni
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_
