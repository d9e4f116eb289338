// How the natives of tarnwick.cef.jni.JNIBrowser find the browser they act on. The natives live in
// files of their own by concern (BrowserNatives.cpp, and any further *Natives.cpp), all using
// withBrowserClient.
#ifndef TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_
#define TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_

#include <jni.h>

#include <functional>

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

// What a native does with its browser's client. `client` is never null and is a reference of the
// native's own, held by withBrowserClient until `work` returns, so a concurrent closeBrowser on
// another thread cannot free the client mid-call. Nothing hands out the client any other way: a
// native cannot end up calling through a pointer whose reference has already gone.
using BrowserClientWork = std::function<void(const CefRefPtr<BrowserClient>& client)>;

// Runs `work` with the client behind `self` (a JNIBrowser) and returns true. For a null object it
// does nothing and returns false; for a handle that is not live (0, closed, never issued) likewise,
// with one WARNING.
bool withBrowserClient(JNIEnv* env, jobject self, const BrowserClientWork& work);

// Takes `self`'s handle out of the table and runs `work` with the Java side's reference to its
// client, which is dropped when `work` returns. When the handle is not live it does nothing (with
// the WARNING above) and returns false, so closing twice is harmless.
bool withUnregisteredBrowserClient(JNIEnv* env, jobject self, const BrowserClientWork& work);

// Popup browsers: a client made for a popup the application lets open waits under its handle until
// the opener's OnBeforePopup hands it to CEF. `markPopupClient` enters a registered handle as
// waiting; `takePopupClient` takes it out (null, with a WARNING, for a handle that does not wait:
// a handle serves one popup once, and never a browser made by createBrowser).
void markPopupClient(jlong handle);
CefRefPtr<BrowserClient> takePopupClient(jlong handle);

}  // namespace jni
}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_BROWSER_HANDLE_H_
