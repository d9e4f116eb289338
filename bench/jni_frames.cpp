// Natives of tarnwick.cef.bench.JniFrameBench: frame delivery into Java through the JNI render
// handler, and the copies beside it (a bare memcpy; the reused path's copy alone) measured in the
// same run.
#include <jni.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FrameBuffers.h"
#include "JNIHelper.h"
#include "RenderHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> frame(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>(i * 31);
  return pixels;
}

volatile uint8_t sink;

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  tavrel::JNIHelper::initialize(vm);
  return JNI_VERSION_1_6;
}

// static native long deliver(Object peer, int width, int height, int frames);  nanoseconds
JNIEXPORT jlong JNICALL Java_tarnwick_cef_bench_JniFrameBench_deliver(JNIEnv* env,
                                                                      jclass,
                                                                      jobject peer,
                                                                      jint width,
                                                                      jint height,
                                                                      jint frames) {
  const std::vector<uint8_t> pixels = frame(width, height);
  CefRefPtr<tavrel::RenderHandler> handler = new tavrel::RenderHandler(env, peer);
  const CefRenderHandler::RectList dirty{CefRect(0, 0, width, height)};
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i)
    handler->OnPaint(nullptr, PET_VIEW, dirty, pixels.data(), width, height);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// static native long openHandler(Object peer);  a render handler kept across deliverTo calls
JNIEXPORT jlong JNICALL Java_tarnwick_cef_bench_JniFrameBench_openHandler(JNIEnv* env,
                                                                          jclass,
                                                                          jobject peer) {
  tavrel::RenderHandler* handler = new tavrel::RenderHandler(env, peer);
  handler->AddRef();
  return static_cast<jlong>(reinterpret_cast<intptr_t>(handler));
}

// static native long deliverTo(long handler, int width, int height, int frames);  nanoseconds
JNIEXPORT jlong JNICALL Java_tarnwick_cef_bench_JniFrameBench_deliverTo(JNIEnv*,
                                                                        jclass,
                                                                        jlong handle,
                                                                        jint width,
                                                                        jint height,
                                                                        jint frames) {
  auto* handler = reinterpret_cast<tavrel::RenderHandler*>(static_cast<intptr_t>(handle));
  const std::vector<uint8_t> pixels = frame(width, height);
  const CefRenderHandler::RectList dirty{CefRect(0, 0, width, height)};
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i)
    handler->OnPaint(nullptr, PET_VIEW, dirty, pixels.data(), width, height);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// static native void closeHandler(long handler);
JNIEXPORT void JNICALL Java_tarnwick_cef_bench_JniFrameBench_closeHandler(JNIEnv*,
                                                                          jclass,
                                                                          jlong handle) {
  reinterpret_cast<tavrel::RenderHandler*>(static_cast<intptr_t>(handle))->Release();
}

// static native long copyIntoBuffer(ByteBuffer target, int width, int height, int frames);
// nanoseconds of the reused path's copy alone, into a direct buffer of Java's
JNIEXPORT jlong JNICALL Java_tarnwick_cef_bench_JniFrameBench_copyIntoBuffer(JNIEnv* env,
                                                                             jclass,
                                                                             jobject target,
                                                                             jint width,
                                                                             jint height,
                                                                             jint frames) {
  const std::vector<uint8_t> pixels = frame(width, height);
  auto* address = static_cast<uint8_t*>(env->GetDirectBufferAddress(target));
  if (!address || env->GetDirectBufferCapacity(target) < static_cast<jlong>(pixels.size()))
    return 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    tavrel::copyIntoReused(address, pixels.data(), pixels.size());
    sink = address[pixels.size() / 2];
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// static native long memcpyFrames(int width, int height, int frames);  nanoseconds
JNIEXPORT jlong JNICALL Java_tarnwick_cef_bench_JniFrameBench_memcpyFrames(JNIEnv*,
                                                                           jclass,
                                                                           jint width,
                                                                           jint height,
                                                                           jint frames) {
  const std::vector<uint8_t> pixels = frame(width, height);
  std::vector<uint8_t> target(pixels.size());
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    std::memcpy(target.data(), pixels.data(), pixels.size());
    sink = target[static_cast<size_t>(i) % target.size()];
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

}  // extern "C"
