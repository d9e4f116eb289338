// The direct buffers frames travel in from a render handler to its peer's onPaint.
#ifndef TAVREL_NATIVE_JNI_FRAME_BUFFERS_H_
#define TAVREL_NATIVE_JNI_FRAME_BUFFERS_H_

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DroppedFrames.h"

namespace tavrel {

// Java name of the marker interface by which a peer asks for reused buffers.
extern const char kReusedFrameBuffersMarker[];

// Whether `peer` implements the marker interface. The interface is looked up through the peer's own
// class loader, so a peer of any loader can opt in; a loader that does not know it means no.
// Leaves no Java error pending.
bool wantsReusedBuffers(JNIEnv* env, jobject peer);

// Not thread-safe: each render handler owns one and uses it on CEF's UI thread. Two ways:
// - fresh (the default): every frame gets a new direct buffer that belongs to the peer from then
//   on; nothing is kept between frames.
// - reused (a peer that opted in): a ring of up to kRingSlots direct buffers, created by Java
//   (allocateDirect) as frames need them and created anew when the frame size changes. The peer
//   gets a duplicate of one slot, so its position and limit cannot disturb the ring. A slot is
//   overwritten only kRingSlots frames later and never while onPaint runs. The memory is Java's, so a
//   buffer the peer keeps past onPaint shows later or older pixels but never freed memory.
// A frame for which no buffer can be had is dropped and counted in `dropped`.
class FrameBuffers {
 public:
  static constexpr size_t kRingSlots = 3;

  // `env` is the creating native's; `reuse` picks the way.
  FrameBuffers(JNIEnv* env, bool reuse);
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  // A local reference to a direct buffer holding the `size` bytes at `pixels` (position 0, limit
  // and capacity `size`), or null when the frame is dropped (logged, counted, no Java error left
  // pending). `size` is width x height x 4 and at most INT_MAX.
  jobject fill(JNIEnv* env, const void* pixels, int width, int height, int64_t size);

  // Gives back the Java references; call before destruction, with any thread's environment.
  void release(JNIEnv* env);

  bool reuses() const { return reuse; }
  const DroppedFrames& dropped() const { return drops; }

 private:
  struct Slot {
    jobject buffer;  // global reference
    void* address;
  };

  // A new direct buffer of `size` bytes and its address, or a null buffer with the Java error
  // taken into `cause`.
  Slot allocate(JNIEnv* env, int64_t size, std::string& cause);
  jobject fillFresh(JNIEnv* env, const void* pixels, int width, int height, int64_t size);
  jobject fillReused(JNIEnv* env, const void* pixels, int width, int height, int64_t size);
  void releaseSlots(JNIEnv* env);

  const bool reuse;
  jclass byteBufferClass = nullptr;  // global reference to java.nio.ByteBuffer
  jmethodID allocateDirectMethod = nullptr;
  jmethodID duplicateMethod = nullptr;
  DroppedFrames drops;

  // The ring (reused way only).
  std::vector<Slot> slots;
  int64_t slotSize = -1;  // the frame size the slots were made for
  size_t nextSlot = 0;    // the slot the next frame goes into, modulo kRingSlots
  bool canGrow = true;    // false once a new slot could not be had at this size
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_FRAME_BUFFERS_H_
