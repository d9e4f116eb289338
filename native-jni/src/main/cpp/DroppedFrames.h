// The account of frames a render handler could not hand to Java because no direct buffer could be
// had (the VM's direct-memory limit, mostly), logged so that the application learns of them.
#ifndef TAVREL_NATIVE_JNI_DROPPED_FRAMES_H_
#define TAVREL_NATIVE_JNI_DROPPED_FRAMES_H_

#include <cstdint>
#include <string>

namespace tavrel {

// Not thread-safe: each render handler owns one and uses it on CEF's UI thread. The first drop is
// logged at ERROR with its cause and the cure, then one ERROR line for every 100 drops.
class DroppedFrames {
 public:
  // One more frame of `width` x `height` dropped; `cause` is the Java error or the reason.
  void add(int width, int height, const std::string& cause);

  uint64_t count() const { return dropped; }

 private:
  uint64_t dropped = 0;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_DROPPED_FRAMES_H_
