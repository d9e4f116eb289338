// The direct buffers frames travel in from a render handler to its peer's onPaint.
#ifndef TAVREL_NATIVE_JNI_FRAME_BUFFERS_H_
#define TAVREL_NATIVE_JNI_FRAME_BUFFERS_H_

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DroppedFrames.h"
#include "include/internal/cef_types_wrappers.h"

namespace tavrel {

// Java name of the marker interface by which a peer asks for reused buffers.
extern const char kReusedFrameBuffersMarker[];

// Java name of the interface by which a peer asks for frames as their changed rectangles.
extern const char kDirtyRectangleFramesMarker[];

// Whether `peer` implements the Java interface `markerName`. The interface is looked up through the
// peer's own class loader, so a peer of any loader can opt in; a loader that does not know it means
// no. Leaves no Java error pending.
bool implementsMarker(JNIEnv* env, jobject peer, const char* markerName);
// Whether `peer` implements the reused-buffers marker (see implementsMarker).
bool wantsReusedBuffers(JNIEnv* env, jobject peer);
// Whether `peer` implements the changed-rectangles interface (see implementsMarker).
bool wantsDirtyRectangles(JNIEnv* env, jobject peer);

// Copies a frame into a reused buffer in pieces. The C library copies a block of frame size with
// stores that bypass the cache; a reused buffer (and the frame the peer reads from it at once) is
// served better through the cache, which pieces of this size keep. Any thread.
void copyIntoReused(void* target, const void* source, size_t size);

// Not thread-safe: each render handler owns one and uses it on CEF's UI thread. Two ways:
// - fresh (the default): every frame gets a new direct buffer that belongs to the peer from then
//   on; nothing is kept between frames.
// - reused (a peer that opted in): a few direct buffers ("slots") created by Java (allocateDirect)
//   and written frame after frame, created anew when the frame size changes. A frame goes into the
//   first slot no onPaint is reading, so normally one slot serves every frame (it stays in the
//   processor's cache) and a paint nested in onPaint (a peer that pumps the loop there) gets another
//   slot instead of overwriting the frame being read. The peer gets a duplicate of the slot, so its
//   position and limit cannot disturb the slot. The memory is Java's: a buffer the peer keeps past
//   onPaint shows later pixels, never freed memory.
// - changed rectangles (a peer that asked for them, see fillChanged): one kept slot that always
//   holds the last frame given to the peer; only what changed is copied into it.
// A frame for which no buffer can be had is dropped and counted in `dropped`.
class FrameBuffers {
 public:
  // Slots in use at most at one time: the depth of nested paints served from reused buffers;
  // deeper ones get fresh buffers.
  static constexpr size_t kMaxSlots = 4;

  // Which slot a frame went into, to give back with `finished` once onPaint has returned.
  struct Lease {
    uint64_t generation = 0;
    size_t slot = kMaxSlots;  // kMaxSlots: no slot (a fresh buffer)
  };

  // `env` is the creating native's; `reuse` picks the way.
  FrameBuffers(JNIEnv* env, bool reuse);
  FrameBuffers(const FrameBuffers&) = delete;
  FrameBuffers& operator=(const FrameBuffers&) = delete;

  // A local reference to a direct buffer holding the `size` bytes at `pixels` (position 0, limit
  // and capacity `size`), or null when the frame is dropped (logged, counted, no Java error left
  // pending). `size` is width x height x 4 and at most INT_MAX. The slot stays taken until
  // `finished(lease)`.
  jobject fill(JNIEnv* env, const void* pixels, int width, int height, int64_t size, Lease& lease);

  // The changed-rectangles way: like fill, into the kept slot, which holds the previous frame the
  // peer got. A view frame (`isView`) of the same size as that one has only its `dirty` rectangles
  // (clipped to the frame) copied; any other frame (the first, a new size, one after a popup's or
  // a frame the peer did not take) is copied whole. `rects` gets what was copied as x,y,w,h
  // groups (the whole frame is one group). A paint nested in onPaint gets a fresh buffer with the
  // whole frame. The buffer is a duplicate of the kept slot.
  jobject fillChanged(JNIEnv* env,
                      const void* pixels,
                      int width,
                      int height,
                      int64_t size,
                      bool isView,
                      const std::vector<CefRect>& dirty,
                      std::vector<jint>& rects,
                      Lease& lease);
  // The peer did not take the last frame (its onPaint threw): the next one is copied whole.
  void frameNotTaken();

  // The onPaint that read the frame of `lease` has returned: its slot may be written again.
  void finished(const Lease& lease);

  // Gives back the Java references; call before destruction, with any thread's environment.
  void release(JNIEnv* env);

  const DroppedFrames& dropped() const { return drops; }

 private:
  struct Slot {
    jobject buffer;  // global reference
    void* address;
    bool reading;    // an onPaint is reading this slot's frame
  };

  // A new direct buffer of `size` bytes (global reference) and its address, or a null buffer with
  // the Java error taken into `cause`.
  Slot allocate(JNIEnv* env, int64_t size, std::string& cause);
  jobject fillFresh(JNIEnv* env, const void* pixels, int width, int height, int64_t size);
  jobject fillReused(JNIEnv* env,
                     const void* pixels,
                     int width,
                     int height,
                     int64_t size,
                     Lease& lease);
  void releaseSlots(JNIEnv* env);

  const bool reuse;
  jclass byteBufferClass = nullptr;  // global reference to java.nio.ByteBuffer
  jmethodID allocateDirectMethod = nullptr;
  jmethodID duplicateMethod = nullptr;
  DroppedFrames drops;

  // Reused way only: the slots, all of slotSize bytes, and the generation of this set of slots
  // (a new size makes a new set, so a lease of the old set is ignored).
  std::vector<Slot> slots;
  int64_t slotSize = -1;
  uint64_t generation = 0;
  // Changed-rectangles way: whether slot 0 holds the complete last view frame the peer got, of
  // keptWidth x keptHeight.
  bool keptIntact = false;
  int keptWidth = 0;
  int keptHeight = 0;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_FRAME_BUFFERS_H_
