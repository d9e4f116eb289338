// Natives of tarnwick.cef.jni.JNIBrowser for drags over the view and the end of the page's own
// drags. They run on the calling Java thread; each finds its browser's client and does nothing
// without one. A drag's texts come as a String[5] (link URL, link title, fragment text, fragment
// HTML, base URL), its files as a String[] of paths; data that carries nothing is refused with
// IllegalArgumentException before the browser is called.
#include <jni.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "DragContent.h"
#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/internal/cef_string.h"

using tavrel::BrowserClient;
using tavrel::DragContent;
using tavrel::ScopedLocalRef;
using tavrel::jni::withBrowserClient;

namespace {

std::string utf8Of(JNIEnv* env, jstring text) {
  return CefString(tavrel::JNIHelper::toUtf16(env, text)).ToString();
}

std::string elementOf(JNIEnv* env, jobjectArray array, jsize index) {
  if (!array || index >= env->GetArrayLength(array))
    return std::string();
  ScopedLocalRef<jstring> text(env, static_cast<jstring>(env->GetObjectArrayElement(array, index)));
  return utf8Of(env, text.get());
}

DragContent contentOf(JNIEnv* env, jobjectArray texts, jobjectArray files) {
  DragContent content;
  content.linkUrl = elementOf(env, texts, 0);
  content.linkTitle = elementOf(env, texts, 1);
  content.fragmentText = elementOf(env, texts, 2);
  content.fragmentHtml = elementOf(env, texts, 3);
  content.fragmentBaseUrl = elementOf(env, texts, 4);
  const jsize count = files ? env->GetArrayLength(files) : 0;
  for (jsize i = 0; i < count; ++i) {
    std::string path = elementOf(env, files, i);
    if (!path.empty())
      content.filePaths.push_back(std::move(path));
  }
  return content;
}

void throwIllegalArgument(JNIEnv* env, const char* message) {
  ScopedLocalRef<jclass> cls(env, env->FindClass("java/lang/IllegalArgumentException"));
  if (cls)
    env->ThrowNew(cls.get(), message);
}

}  // namespace

extern "C" {

// private native void dragTargetDragEnter(String[] texts, String[] files, int x, int y,
//     int modifiers, int allowedOps);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_dragTargetDragEnter(JNIEnv* env,
                                                                            jobject self,
                                                                            jobjectArray texts,
                                                                            jobjectArray files,
                                                                            jint x,
                                                                            jint y,
                                                                            jint modifiers,
                                                                            jint allowedOps) {
  const DragContent content = contentOf(env, texts, files);
  if (content.empty()) {
    throwIllegalArgument(env, "a drag needs a link, text, HTML or a file");
    return;
  }
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->dragTargetDragEnter(content, x, y, static_cast<uint32_t>(modifiers),
                                static_cast<uint32_t>(allowedOps));
  });
}

// private native void dragTargetDragOver(int x, int y, int modifiers, int allowedOps);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_dragTargetDragOver(JNIEnv* env,
                                                                           jobject self,
                                                                           jint x,
                                                                           jint y,
                                                                           jint modifiers,
                                                                           jint allowedOps) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->dragTargetDragOver(x, y, static_cast<uint32_t>(modifiers),
                               static_cast<uint32_t>(allowedOps));
  });
}

// private native void dragTargetDragLeave();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_dragTargetDragLeave(JNIEnv* env,
                                                                            jobject self) {
  withBrowserClient(env, self,
                    [](const CefRefPtr<BrowserClient>& client) { client->dragTargetDragLeave(); });
}

// private native void dragTargetDrop(int x, int y, int modifiers);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_dragTargetDrop(JNIEnv* env,
                                                                       jobject self,
                                                                       jint x,
                                                                       jint y,
                                                                       jint modifiers) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->dragTargetDrop(x, y, static_cast<uint32_t>(modifiers));
  });
}

// private native void dragSourceEndedAt(int x, int y, int operation);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_dragSourceEndedAt(JNIEnv* env,
                                                                          jobject self,
                                                                          jint x,
                                                                          jint y,
                                                                          jint operation) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->dragSourceEndedAt(x, y, static_cast<uint32_t>(operation));
  });
}

// private native void dragSourceSystemDragEnded();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_dragSourceSystemDragEnded(JNIEnv* env,
                                                                                  jobject self) {
  withBrowserClient(env, self, [](const CefRefPtr<BrowserClient>& client) {
    client->dragSourceSystemDragEnded();
  });
}

}  // extern "C"
