// Test-only natives of tarnwick.cef.jni.RenderHandlerProbe: drive a RenderHandler directly from a
// real JVM, without a browser, and hand back what it answered and logged.
#include <jni.h>

#include <mutex>
#include <string>
#include <vector>

#include "RenderHandler.h"
#include "JNIHelper.h"
#include "include/internal/cef_types.h"
#include "standin/testing.h"

namespace {

// Never destroyed: the JVM exits from a thread of its own while its other threads may still log,
// and an exit-time destructor would race with them.
std::mutex& logLock = *new std::mutex;
std::vector<std::string>& logLines = *new std::vector<std::string>;  // "SEVERITY message", guarded by logLock

// The handle is the pointer returned by create, carried through intptr_t; it may be used only
// until release.
tavrel::RenderHandler* handlerOf(jlong handle) {
  return reinterpret_cast<tavrel::RenderHandler*>(static_cast<intptr_t>(handle));
}

// Copies the values into a new Java int array and returns it as a local reference for the Java
// caller.
jintArray toJava(JNIEnv* env, const std::vector<jint>& values) {
  jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
  env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  return array;
}

}  // namespace

extern "C" {

// Every line logged at verbose or above is kept as "SEVERITY message" under the lock, because
// logging may come from any thread of the JVM.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  tavrel::JNIHelper::initialize(vm);
  cefstandin::testing::setMinLogSeverity(LOGSEVERITY_VERBOSE);
  cefstandin::testing::setLogCapture([](const cefstandin::testing::LogRecord& record) {
    std::lock_guard<std::mutex> lock(logLock);
    logLines.push_back(cefstandin::testing::severityName(record.severity) + " " + record.message);
  });
  return JNI_VERSION_1_6;
}

// static native long create(Object peer);
JNIEXPORT jlong JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_create(JNIEnv* env,
                                                                        jclass,
                                                                        jobject peer) {
  // AddRef gives the Java side one reference of its own, which release gives back.
  tavrel::RenderHandler* handler = new tavrel::RenderHandler(env, peer);
  handler->AddRef();
  return static_cast<jlong>(reinterpret_cast<intptr_t>(handler));
}

// static native void release(long handler);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_release(JNIEnv*,
                                                                        jclass,
                                                                        jlong handle) {
  // This drops the reference taken in create; the handle must not be used afterwards.
  handlerOf(handle)->Release();
}

// static native int[] viewRect(long handler);  x, y, width, height
JNIEXPORT jintArray JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_viewRect(JNIEnv* env,
                                                                              jclass,
                                                                              jlong handle) {
  // The -9 values show which fields the handler left untouched; only the rect is reported, not the
  // call's return value.
  CefRect rect(-9, -9, -9, -9);
  handlerOf(handle)->GetViewRect(nullptr, rect);
  return toJava(env, {rect.x, rect.y, rect.width, rect.height});
}

// static native int[] rootScreenRect(long handler);  answered, x, y, width, height (-9 untouched)
JNIEXPORT jintArray JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_rootScreenRect(JNIEnv* env,
                                                                                    jclass,
                                                                                    jlong handle) {
  CefRect rect(-9, -9, -9, -9);
  // The first element is 1 when the handler answered and 0 when it did not.
  const bool answered = handlerOf(handle)->GetRootScreenRect(nullptr, rect);
  return toJava(env, {answered ? 1 : 0, rect.x, rect.y, rect.width, rect.height});
}

// static native int[] screenPoint(long handler, int viewX, int viewY);  answered, x, y
JNIEXPORT jintArray JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_screenPoint(JNIEnv* env,
                                                                                 jclass,
                                                                                 jlong handle,
                                                                                 jint viewX,
                                                                                 jint viewY) {
  // Both coordinates start at -9 so that untouched outputs can be told apart.
  int screenX = -9;
  int screenY = -9;
  const bool answered = handlerOf(handle)->GetScreenPoint(nullptr, viewX, viewY, screenX, screenY);
  return toJava(env, {answered ? 1 : 0, screenX, screenY});
}

// static native double[] screenInfo(long handler);
//   answered, scale, depth, depthPerComponent, isMonochrome, rect (4), availableRect (4);
//   an untouched screen info reads scale 1 and -9 elsewhere.
JNIEXPORT jdoubleArray JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_screenInfo(JNIEnv* env,
                                                                                   jclass,
                                                                                   jlong handle) {
  // The constructor takes the monochrome flag as a bool, so -9 is stored in the field afterwards
  // to mark it untouched.
  CefScreenInfo info(1.0f, -9, -9, false, CefRect(-9, -9, -9, -9), CefRect(-9, -9, -9, -9));
  info.is_monochrome = -9;
  const bool answered = handlerOf(handle)->GetScreenInfo(nullptr, info);
  // Everything becomes a double so that one array can hold the float scale and the ints: 13 values
  // in the documented order.
  const std::vector<jdouble> values = {answered ? 1.0 : 0.0,
                                       info.device_scale_factor,
                                       double(info.depth),
                                       double(info.depth_per_component),
                                       double(info.is_monochrome),
                                       double(info.rect.x),
                                       double(info.rect.y),
                                       double(info.rect.width),
                                       double(info.rect.height),
                                       double(info.available_rect.x),
                                       double(info.available_rect.y),
                                       double(info.available_rect.width),
                                       double(info.available_rect.height)};
  jdoubleArray array = env->NewDoubleArray(static_cast<jsize>(values.size()));
  env->SetDoubleArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  return array;
}

// static native void paint(long handler, byte[] pixels, int width, int height, boolean popup);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_paint(JNIEnv* env,
                                                                      jclass,
                                                                      jlong handle,
                                                                      jbyteArray pixels,
                                                                      jint width,
                                                                      jint height,
                                                                      jboolean popup) {
  // The Java bytes are copied into native memory so that OnPaint receives a plain pointer, as it
  // would from CEF.
  std::vector<jbyte> bytes(static_cast<size_t>(env->GetArrayLength(pixels)));
  env->GetByteArrayRegion(pixels, 0, static_cast<jsize>(bytes.size()), bytes.data());
  // A full paint reports a single 1x1 dirty rect at the origin.
  CefRenderHandler::RectList dirty{CefRect(0, 0, 1, 1)};
  handlerOf(handle)->OnPaint(nullptr, popup ? PET_POPUP : PET_VIEW, dirty, bytes.data(), width,
                             height);
}

// static native void paintChanged(long handler, byte[] pixels, int width, int height,
//     boolean popup, int[] dirtyRects);  (x, y, width, height groups)
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_paintChanged(JNIEnv* env,
                                                                             jclass,
                                                                             jlong handle,
                                                                             jbyteArray pixels,
                                                                             jint width,
                                                                             jint height,
                                                                             jboolean popup,
                                                                             jintArray rects) {
  std::vector<jbyte> bytes(static_cast<size_t>(env->GetArrayLength(pixels)));
  env->GetByteArrayRegion(pixels, 0, static_cast<jsize>(bytes.size()), bytes.data());
  std::vector<jint> groups(static_cast<size_t>(env->GetArrayLength(rects)));
  env->GetIntArrayRegion(rects, 0, static_cast<jsize>(groups.size()), groups.data());
  CefRenderHandler::RectList dirty;
  // The values are read in groups of four and any 1 to 3 left over are ignored: 10 ints give two
  // rects, at i = 0 and i = 4, and i = 8 stops because 11 < 10 fails.
  for (size_t i = 0; i + 3 < groups.size(); i += 4)
    dirty.emplace_back(groups[i], groups[i + 1], groups[i + 2], groups[i + 3]);
  handlerOf(handle)->OnPaint(nullptr, popup ? PET_POPUP : PET_VIEW, dirty, bytes.data(), width,
                             height);
}

// static native void acceleratedPaint(long handler);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_acceleratedPaint(JNIEnv*,
                                                                                 jclass,
                                                                                 jlong handle) {
  // An empty dirty list and a default-constructed paint info.
  handlerOf(handle)->OnAcceleratedPaint(nullptr, PET_VIEW, {}, CefAcceleratedPaintInfo());
}

// static native long droppedFrames(long handler);
JNIEXPORT jlong JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_droppedFrames(JNIEnv*,
                                                                               jclass,
                                                                               jlong handle) {
  return static_cast<jlong>(handlerOf(handle)->droppedFrames());
}

// static native String[] takeLog();  lines logged since the last call, "SEVERITY message"
JNIEXPORT jobjectArray JNICALL Java_tarnwick_cef_jni_RenderHandlerProbe_takeLog(JNIEnv* env,
                                                                                jclass) {
  // Swapping under the lock keeps the JNI calls below outside it; lines logged meanwhile wait for
  // the next call.
  std::vector<std::string> taken;
  {
    std::lock_guard<std::mutex> lock(logLock);
    taken.swap(logLines);
  }
  // java.lang.String is the element type of the returned array.
  jclass stringClass = env->FindClass("java/lang/String");
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(taken.size()), stringClass, nullptr);
  for (size_t i = 0; i < taken.size(); ++i) {
    // Each string's local reference is deleted once it is stored, so a long log does not pile up
    // local references in this frame.
    jstring line = env->NewStringUTF(taken[i].c_str());
    env->SetObjectArrayElement(array, static_cast<jsize>(i), line);
    env->DeleteLocalRef(line);
  }
  return array;
}

}  // extern "C"
