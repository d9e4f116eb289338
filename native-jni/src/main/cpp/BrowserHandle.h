// How the natives of tarnwick.cef.jni.JNIBrowser find the browser they act on. The natives live in
// files of their own by concern (BrowserNatives.cpp, and any further *Natives.cpp), all using
// browserClientOf.
#ifndef TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_
#define TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_

#include <jni.h>

#include "BrowserClient.h"
#include "include/internal/cef_ptr.h"

namespace tavrel {
namespace jni {

// A handle is a number the library hands out for each browser it creates, never 0 and never given
// twice in a process, which the Java object keeps in its field `nativeBrowserHandle`. The live
// handles and the Java side's reference to each client are kept in one process-wide table; every
// function here is thread-safe (one lock, held only for the table operation, never while calling
// CEF or Java).

// Enters `client` into the table; the table holds the Java side's reference. Returns its handle.
jlong registerBrowser(CefRefPtr<BrowserClient> client);

// The client behind `self` (a JNIBrowser), with a reference of the caller's own, so it stays alive
// through the native's work even if another thread closes it meanwhile. Null for a null object; a
// handle that is not live (0, closed, never issued) gives null and one WARNING, and the native
// then does nothing.
CefRefPtr<BrowserClient> browserClientOf(JNIEnv* env, jobject self);

// Takes `self`'s handle out of the table and returns the Java side's reference to its client;
// null (with the WARNING above) when the handle is not live, so closing twice is harmless.
CefRefPtr<BrowserClient> unregisterBrowser(JNIEnv* env, jobject self);

// Popup browsers: a client made for a popup the application lets open waits under its handle until
// the opener's OnBeforePopup hands it to CEF. `markPopupClient` enters a registered handle as
// waiting; `takePopupClient` takes it out (null, with a WARNING, for a handle that does not wait:
// a handle serves one popup once, and never a browser made by createBrowser).
void markPopupClient(jlong handle);
CefRefPtr<BrowserClient> takePopupClient(jlong handle);

}  // namespace jni
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_
