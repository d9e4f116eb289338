// Natives of tarnwick.cef.jni.JNIBrowser for input-method composition. They run on the calling Java
// thread; each finds its browser's client and does nothing without one. Ranges come as pairs of
// ints (-1, -1 is "none", which is CefRange::InvalidRange once read as unsigned); underlines as a
// flat int array, five ints each: from, to, color, backgroundColor, thick (0 or 1).
#include <jni.h>

#include <vector>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"
#include "include/internal/cef_string.h"

using tavrel::BrowserClient;
using tavrel::jni::withBrowserClient;
using tavrel::JNIHelper::toUtf16;

namespace {

CefRange rangeOf(jint from, jint to) {
  return CefRange(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
}

std::vector<CefCompositionUnderline> underlinesOf(JNIEnv* env, jintArray flat) {
  std::vector<CefCompositionUnderline> underlines;
  if (!flat)
    return underlines;
  const jsize length = env->GetArrayLength(flat);
  std::vector<jint> values(static_cast<size_t>(length));
  if (length > 0)
    env->GetIntArrayRegion(flat, 0, length, values.data());
  for (jsize i = 0; i + 4 < length; i += 5) {
    CefCompositionUnderline underline;
    underline.range = rangeOf(values[i], values[i + 1]);
    underline.color = static_cast<cef_color_t>(values[i + 2]);
    underline.background_color = static_cast<cef_color_t>(values[i + 3]);
    underline.thick = values[i + 4] != 0 ? 1 : 0;
    underlines.push_back(underline);
  }
  return underlines;
}

}  // namespace

extern "C" {

// private native void imeSetComposition(String text, int[] underlines, int replacementFrom,
//     int replacementTo, int selectionFrom, int selectionTo);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_imeSetComposition(JNIEnv* env,
                                                                          jobject self,
                                                                          jstring text,
                                                                          jintArray underlines,
                                                                          jint replacementFrom,
                                                                          jint replacementTo,
                                                                          jint selectionFrom,
                                                                          jint selectionTo) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->imeSetComposition(CefString(toUtf16(env, text)), underlinesOf(env, underlines),
                              rangeOf(replacementFrom, replacementTo),
                              rangeOf(selectionFrom, selectionTo));
  });
}

// private native void imeCommitText(String text, int replacementFrom, int replacementTo,
//     int relativeCursorPos);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_imeCommitText(JNIEnv* env,
                                                                      jobject self,
                                                                      jstring text,
                                                                      jint replacementFrom,
                                                                      jint replacementTo,
                                                                      jint relativeCursorPos) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->imeCommitText(CefString(toUtf16(env, text)), rangeOf(replacementFrom, replacementTo),
                          relativeCursorPos);
  });
}

// private native void imeFinishComposingText(boolean keepSelection);
JNIEXPORT void JNICALL
Java_tarnwick_cef_jni_JNIBrowser_imeFinishComposingText(JNIEnv* env,
                                                        jobject self,
                                                        jboolean keepSelection) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->imeFinishComposingText(keepSelection == JNI_TRUE);
  });
}

// private native void imeCancelComposition();
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_imeCancelComposition(JNIEnv* env,
                                                                             jobject self) {
  withBrowserClient(env, self,
             [&](const CefRefPtr<BrowserClient>& client) { client->imeCancelComposition(); });
}

}  // extern "C"
