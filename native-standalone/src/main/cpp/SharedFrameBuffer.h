// The writable, shared mapping of a host's frame buffer file.
#ifndef TAVREL_NATIVE_STANDALONE_SHAREDFRAMEBUFFER_H_
#define TAVREL_NATIVE_STANDALONE_SHAREDFRAMEBUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// Not thread-safe: written only by its render handler's paint callback on the UI thread; the host
// reads its own mapping of the file between a paint notification and its answer.
//
// Layout of the file: one BGRA frame at offset 0, no header. The file belongs to the host; it stays
// on disk with the last frame when the buffer is destroyed.
//
// Nothing the host does to its file can kill the program: on POSIX a frame is copied into the view
// under a guard that turns the bus error of a page the file no longer backs (the host shortened the
// file, or the disk could not give a block) into a failed `write`, so the frame is dropped instead
// of the process. Positioned writes (pwrite) would need no guard but cost several times the copy:
// the kernel handles every page of every frame (measured 1-13 ms against 0.4-0.6 ms for a 1080p
// frame here). Windows refuses to shorten a mapped file; there the copy needs no guard. The file's
// blocks are reserved as frames need them (`reserve`), not all at once, so a large file costs only
// what its frames use.
class SharedFrameBuffer {
 public:
  // Opens the existing file `fileName` (the host's text, UTF-8 on every platform, relative to the
  // current directory) shared for reading and writing and maps `size` bytes of it writable and
  // shared, extending a shorter file to `size` (sparsely where the file system allows). Size 0 maps
  // the file at its current length; an empty file then fails. No block is reserved here.
  // Throws std::runtime_error with "Failed to open buffer file", "Failed to setup file mappings" or
  // "Failed to create view of the file mapping", then ": " and the system's error text; every
  // handle opened so far is closed first.
  SharedFrameBuffer(const std::string& fileName, uint32_t size);
  // Unmaps the view.
  ~SharedFrameBuffer();

  SharedFrameBuffer(const SharedFrameBuffer&) = delete;
  SharedFrameBuffer& operator=(const SharedFrameBuffer&) = delete;

  // The size given at construction; bounds every copy into the buffer.
  uint32_t getSize() const { return size; }
  // Start of the writable view.
  uint8_t* getData() const { return data; }
  // The file's length now: a host may have shortened its file, and a frame it no longer holds is
  // not copied (the copy would only fault on the missing pages).
  // On Windows a mapped file cannot be shortened, and this is the mapped length.
  uint64_t currentFileLength() const;
  // Reserves the blocks of the file's first `bytes` bytes (at most the size) unless that many are
  // reserved already, so a frame of that size cannot meet a full disk half-written. 0, or the
  // system's error code (ENOSPC: the disk is full). File systems that cannot reserve count as
  // reserved. Windows: the mapping holds its blocks already; always 0.
  int reserve(uint64_t bytes);
  // A piece of a frame: `count` bytes at `offset`, copied from the same offset of the frame.
  struct Span {
    uint64_t offset;
    size_t count;
  };
  // Copies the spans of `frame` into the view at their offsets; each must lie within the size.
  // 0, or EFAULT when the file no longer backs a page the copy touched (the spans before it may
  // be written). UI thread only (the fault guard is per thread).
  int write(const uint8_t* frame, const std::vector<Span>& spans);

 private:
  const uint32_t size;
  uint8_t* data = nullptr;
  // Length of the view as mapped (the file's length when `size` is 0); needed to unmap on POSIX.
  size_t mappedLength = 0;
  // POSIX: the open file, kept (close-on-exec) for the length checks and reservations.
  int fileDescriptor = -1;
  // Bytes from the start whose blocks `reserve` has reserved.
  uint64_t reservedBytes = 0;
};

// "<step>: <system text of errorCode>" with trailing white space removed, as the failures above
// carry.
std::string frameBufferFailure(const char* step, int errorCode);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_SHAREDFRAMEBUFFER_H_
