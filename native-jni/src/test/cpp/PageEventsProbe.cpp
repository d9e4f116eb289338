// Test-only natives of tarnwick.cef.jni.PageEventsProbe: build the JNI events sink for a Java peer
// and fire events at it from a real JVM, without a browser. Shares the probe library's log capture
// (RenderHandlerProbe.takeLog).
#include <jni.h>

#include <memory>

#include "JNIHelper.h"
#include "PageEvents.h"

namespace {

using Sink = std::shared_ptr<tavrel::jni::JavaPageEvents>;

Sink& sinkOf(jlong handle) {
  return *reinterpret_cast<Sink*>(static_cast<intptr_t>(handle));
}

}  // namespace

extern "C" {

// static native long create(Object peer);  0 when the peer has no event method
JNIEXPORT jlong JNICALL Java_tarnwick_cef_jni_PageEventsProbe_create(JNIEnv* env,
                                                                     jclass,
                                                                     jobject peer) {
  Sink sink = tavrel::jni::JavaPageEvents::createFor(env, peer);
  if (!sink)
    return 0;
  return static_cast<jlong>(reinterpret_cast<intptr_t>(new Sink(std::move(sink))));
}

// static native void release(long sink);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_PageEventsProbe_release(JNIEnv*, jclass, jlong handle) {
  delete &sinkOf(handle);
}

// static native void fireAll(long sink, String text);
//   loadingStateChange(true, false, true), address(text), loadStart, title(text), loadEnd(404),
//   loadError(-105, "net::ERR_NAME_NOT_RESOLVED", text), cursor(CT_IBEAM)
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_PageEventsProbe_fireAll(JNIEnv* env,
                                                                     jclass,
                                                                     jlong handle,
                                                                     jstring text) {
  const CefString value(tavrel::JNIHelper::toUtf16(env, text));
  tavrel::jni::JavaPageEvents& sink = *sinkOf(handle);
  sink.onLoadingStateChange(true, false, true);
  sink.onAddressChange(value);
  sink.onLoadStart();
  sink.onTitleChange(value);
  sink.onLoadEnd(404);
  sink.onLoadError(-105, CefString("net::ERR_NAME_NOT_RESOLVED"), value);
  sink.onCursorChange(CT_IBEAM);
}

}  // extern "C"
