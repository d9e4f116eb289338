/*
 * Hands rendered frames to Java as direct ByteBuffers in one of three ways: a fresh buffer per
 * frame that the peer owns, a small pool of reused slots lent out as duplicates until finished()
 * frees them, or one kept buffer updated only in its dirty rectangles. The peer's marker
 * interfaces, found by implementsMarker, pick among them. Slots are global references tied to a
 * generation counter, and releaseSlots raises it so that leases from before a size change are
 * ignored. Failures are counted in drops, not thrown.
 */
#include "FrameBuffers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {
// Copies in 256 KiB pieces with the same result as one memcpy. For example, 600 KiB goes as 256,
// 256 and 88 KiB, the last piece being capped by size - done.
void copyIntoReused(void* target, const void* source, size_t size) {
  constexpr size_t kPiece = 256 * 1024;
  auto* to = static_cast<char*>(target);
  auto* from = static_cast<const char*>(source);
  for (size_t done = 0; done < size; done += kPiece)
    std::memcpy(to + done, from + done, size - done < kPiece ? size - done : kPiece);
}

const char kReusedFrameBuffersMarker[] = "tarnwick.cef.jni.ReusedFrameBuffers";
const char kDirtyRectangleFramesMarker[] = "tarnwick.cef.jni.DirtyRectangleFrames";

bool wantsReusedBuffers(JNIEnv* env, jobject peer) {
  return implementsMarker(env, peer, kReusedFrameBuffersMarker);
}

bool wantsDirtyRectangles(JNIEnv* env, jobject peer) {
  return implementsMarker(env, peer, kDirtyRectangleFramesMarker);
}

// Resolves the marker through the peer's own class loader with Class.forName(name, false, loader),
// so no static initializer runs. Every failure clears its exception and yields false, so a peer
// without the marker keeps the default mode.
bool implementsMarker(JNIEnv* env, jobject peer, const char* markerName) {
  if (!peer)
    return false;
  ScopedLocalRef<jclass> peerClass(env, env->GetObjectClass(peer));
  // classClass is java.lang.Class, the class of the peer's class object, which holds
  // getClassLoader and forName.
  ScopedLocalRef<jclass> classClass(env, env->GetObjectClass(peerClass.get()));
  jmethodID getClassLoader =
      env->GetMethodID(classClass.get(), "getClassLoader", "()Ljava/lang/ClassLoader;");
  if (!getClassLoader) {
    env->ExceptionClear();
    return false;
  }
  jmethodID forName = env->GetStaticMethodID(
      classClass.get(), "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  if (!forName) {
    env->ExceptionClear();
    return false;
  }
  ScopedLocalRef<jobject> loader(env, env->CallObjectMethod(peerClass.get(), getClassLoader));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  ScopedLocalRef<jstring> name(env, env->NewStringUTF(markerName));
  if (!name) {
    env->ExceptionClear();
    return false;
  }
  ScopedLocalRef<jclass> marker(
      env, static_cast<jclass>(env->CallStaticObjectMethod(classClass.get(), forName, name.get(),
                                                           JNI_FALSE, loader.get())));
  if (env->ExceptionCheck() || !marker) {
    env->ExceptionClear();  // ClassNotFoundException: the peer's loader does not know the marker
    return false;
  }
  return env->IsInstanceOf(peer, marker.get()) == JNI_TRUE;
}

// The global reference keeps ByteBuffer usable across calls. duplicate is only looked up in reuse
// mode, and a missing allocateDirect leaves a null id that allocate later reports as the cause.
FrameBuffers::FrameBuffers(JNIEnv* env, bool reuse) : reuse(reuse) {
  ScopedLocalRef<jclass> byteBuffer(env, JNIHelper::resolveClass(env, "java/nio/ByteBuffer"));
  if (byteBuffer) {
    byteBufferClass = static_cast<jclass>(env->NewGlobalRef(byteBuffer.get()));
    allocateDirectMethod =
        env->GetStaticMethodID(byteBufferClass, "allocateDirect", "(I)Ljava/nio/ByteBuffer;");
    if (!allocateDirectMethod) {
      LOG(ERROR) << "allocateDirect method not found";
      env->ExceptionClear();
    }
    if (reuse) {
      duplicateMethod = JNIHelper::resolveMethod(env, byteBufferClass, "duplicate",
                                                 "()Ljava/nio/ByteBuffer;");
    }
  } else {
    LOG(ERROR) << "allocateDirect method not found";
  }
}

// Must run with a valid env before the object goes away, since every slot and the class are global
// references.
void FrameBuffers::release(JNIEnv* env) {
  releaseSlots(env);
  if (byteBufferClass)
    env->DeleteGlobalRef(byteBufferClass);
  byteBufferClass = nullptr;
}

void FrameBuffers::releaseSlots(JNIEnv* env) {
  // Java frees a slot's memory once nothing refers to it, so duplicates the peer kept, and the one
  // an onPaint is still reading, stay valid.
  for (const Slot& slot : slots)
    env->DeleteGlobalRef(slot.buffer);
  slots.clear();
  // Raising the generation makes finished() ignore any lease handed out before this release.
  ++generation;
}

// On failure it returns a slot with a null buffer and sets cause. takePendingException supplies
// the Java error text and clears it.
FrameBuffers::Slot FrameBuffers::allocate(JNIEnv* env, int64_t size, std::string& cause) {
  Slot slot{nullptr, nullptr, false};
  if (!allocateDirectMethod) {
    cause = "allocateDirect method not found";
    return slot;
  }
  ScopedLocalRef<jobject> buffer(
      env,
      env->CallStaticObjectMethod(byteBufferClass, allocateDirectMethod, static_cast<jint>(size)));
  cause = JNIHelper::takePendingException(env);
  if (!cause.empty() || !buffer) {
    if (cause.empty())
      cause = "allocateDirect returned null";
    return slot;
  }
  void* address = env->GetDirectBufferAddress(buffer.get());
  // A zero-size buffer may have no address; only a non-empty one without an address is a failure.
  if (!address && size > 0) {
    cause = "the direct buffer has no address";
    return slot;
  }
  slot.buffer = env->NewGlobalRef(buffer.get());
  slot.address = address;
  return slot;
}

jobject FrameBuffers::fill(JNIEnv* env,
                           const void* pixels,
                           int width,
                           int height,
                           int64_t size,
                           Lease& lease) {
  // Resetting the lease first means fresh and failed fills hand back the default lease, not a
  // stale one.
  lease = Lease();
  return reuse ? fillReused(env, pixels, width, height, size, lease)
               : fillFresh(env, pixels, width, height, size);
}

// Ignores leases from an older generation or past the end of slots, so a late return after a
// resize cannot free a new slot that is being read.
void FrameBuffers::finished(const Lease& lease) {
  if (lease.generation == generation && lease.slot < slots.size())
    slots[lease.slot].reading = false;
}

jobject FrameBuffers::fillFresh(JNIEnv* env,
                                const void* pixels,
                                int width,
                                int height,
                                int64_t size) {
  std::string cause;
  Slot fresh = allocate(env, size, cause);
  if (!fresh.buffer) {
    drops.add(width, height, cause);
    return nullptr;
  }
  if (size > 0)
    std::memcpy(fresh.address, pixels, static_cast<size_t>(size));
  // The peer owns the buffer from here on; only the local reference is handed over.
  jobject local = env->NewLocalRef(fresh.buffer);
  // The local reference keeps the buffer alive once the global one is gone.
  env->DeleteGlobalRef(fresh.buffer);
  return local;
}

jobject FrameBuffers::fillReused(JNIEnv* env,
                                 const void* pixels,
                                 int width,
                                 int height,
                                 int64_t size,
                                 Lease& lease) {
  // A new frame size makes every slot useless, so they are all released and the pool regrows at
  // the new size.
  if (size != slotSize) {
    releaseSlots(env);
    slotSize = size;
  }
  size_t index = 0;
  // Picks the first slot the peer is not reading; if none is free, a new slot is added.
  while (index < slots.size() && slots[index].reading)
    ++index;
  if (index == slots.size()) {
    // With the pool full, the frame goes in a fresh buffer with no lease.
    if (slots.size() == kMaxSlots)
      return fillFresh(env, pixels, width, height, size);
    std::string cause;
    Slot added = allocate(env, size, cause);
    if (!added.buffer) {
      drops.add(width, height, cause);
      return nullptr;
    }
    slots.push_back(added);
  }
  Slot& slot = slots[index];
  if (size > 0)
    copyIntoReused(slot.address, pixels, static_cast<size_t>(size));
  // The duplicate gives the peer its own position and limit over the same memory as the slot.
  jobject view = duplicateMethod ? env->CallObjectMethod(slot.buffer, duplicateMethod) : nullptr;
  const std::string cause = JNIHelper::takePendingException(env);
  if (!view) {
    drops.add(width, height, cause.empty() ? "duplicate method not found" : cause);
    return nullptr;
  }
  // The slot stays busy until finished() gets this lease back.
  slot.reading = true;
  lease.generation = generation;
  lease.slot = index;
  return view;
}

// Slot 0 is the kept buffer. rects receives x, y, width, height quadruples, just 0, 0, width,
// height when the whole frame was copied.
jobject FrameBuffers::fillChanged(JNIEnv* env,
                                  const void* pixels,
                                  int width,
                                  int height,
                                  int64_t size,
                                  bool isView,
                                  const std::vector<CefRect>& dirty,
                                  std::vector<jint>& rects,
                                  Lease& lease) {
  lease = Lease();
  rects.clear();
  if (size != slotSize) {
    releaseSlots(env);
    slotSize = size;
    keptIntact = false;
  }
  if (slots.empty()) {
    std::string cause;
    Slot kept = allocate(env, size, cause);
    if (!kept.buffer) {
      drops.add(width, height, cause);
      return nullptr;
    }
    slots.push_back(kept);
    keptIntact = false;
  }
  auto whole = [&] {
    rects.assign({0, 0, width, height});
  };
  if (slots[0].reading) {
    // A paint nested in onPaint: the kept frame is being read. This frame travels whole in a fresh
    // buffer, and the kept one, now a frame behind, is rewritten whole next time.
    keptIntact = false;
    jobject fresh = fillFresh(env, pixels, width, height, size);
    if (fresh)
      whole();
    return fresh;
  }
  Slot& kept = slots[0];
  const auto* from = static_cast<const uint8_t*>(pixels);
  auto* to = static_cast<uint8_t*>(kept.address);
  std::vector<CefRect> changed;
  // Rectangles are used only if the kept pixels are current, the paint is the view, and the size
  // is unchanged. Each is clipped to the frame: with width 100, x -10 and width 30 becomes x 0,
  // width 20, and x 90 and width 30 becomes width 10.
  if (keptIntact && isView && width == keptWidth && height == keptHeight) {
    for (const CefRect& r : dirty) {
      const int64_t left = std::max<int64_t>(r.x, 0);
      const int64_t top = std::max<int64_t>(r.y, 0);
      const int64_t right = std::min<int64_t>(int64_t{r.x} + r.width, width);
      const int64_t bottom = std::min<int64_t>(int64_t{r.y} + r.height, height);
      if (right > left && bottom > top) {
        changed.emplace_back(static_cast<int>(left), static_cast<int>(top),
                             static_cast<int>(right - left), static_cast<int>(bottom - top));
      }
    }
  }
  // Also covers dirty rectangles that all clip away, so the whole frame is sent.
  if (changed.empty()) {
    if (size > 0)
      copyIntoReused(to, from, static_cast<size_t>(size));
    whole();
  } else {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (const CefRect& r : changed) {
      for (int row = r.y; row < r.y + r.height; ++row) {
        // Rows hold 4 bytes per pixel. With width 100, row 2 and x 10, the offset is 2*400 + 40 =
        // 840.
        const size_t offset = static_cast<size_t>(row) * rowBytes + static_cast<size_t>(r.x) * 4;
        std::memcpy(to + offset, from + offset, static_cast<size_t>(r.width) * 4);
      }
      rects.insert(rects.end(), {r.x, r.y, r.width, r.height});
    }
  }
  // Popup pixels in the kept buffer are no base for the view's next rectangles.
  keptIntact = isView;
  keptWidth = width;
  keptHeight = height;
  jobject view = duplicateMethod ? env->CallObjectMethod(kept.buffer, duplicateMethod) : nullptr;
  const std::string cause = JNIHelper::takePendingException(env);
  if (!view) {
    // Clears the rectangles on failure, so none are reported for a frame that was not delivered.
    rects.clear();
    drops.add(width, height, cause.empty() ? "duplicate method not found" : cause);
    return nullptr;
  }
  kept.reading = true;
  lease.generation = generation;
  lease.slot = 0;
  return view;
}

// The next fillChanged copies the whole frame, since the peer may not have seen the last
// rectangles.
void FrameBuffers::frameNotTaken() {
  keptIntact = false;
}

}  // namespace tavrel
