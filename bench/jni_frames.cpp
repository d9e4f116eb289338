// Natives of tarnwick.cef.bench.JniFrameBench: frame delivery into Java through the JNI render
// handler, and a bare memcpy of the same frame as the limit measured in the same run.
#include <jni.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "RenderHandler.h"
#include "JNIHelper.h"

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
