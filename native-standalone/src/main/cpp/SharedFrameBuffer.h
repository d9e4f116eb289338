// The writable, shared mapping of a host's frame buffer file.
#ifndef TAVREL_NATIVE_STANDALONE_SHAREDFRAMEBUFFER_H_
#define TAVREL_NATIVE_STANDALONE_SHAREDFRAMEBUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

// Not thread-safe: written only by its render handler's paint callback on the UI thread; the host
// reads its own mapping of the file between a paint notification and its answer.
//
// Layout of the file: one BGRA frame at offset 0, no header. The file belongs to the host; it stays
// on disk with the last frame when the buffer is destroyed.
class SharedFrameBuffer {
 public:
  // Opens the existing file `fileName` (the host's text, UTF-8 on every platform, relative to the
  // current directory) shared for reading and writing and maps `size` bytes of it writable and
  // shared, extending a shorter file to `size`. Size 0 maps the file at its current length; an empty
  // file then fails. The file's blocks for the mapped length are reserved, so a full disk fails here
  // ("Failed to setup file mappings: No space left on device") instead of killing the process at a
  // later copy.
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
  // The file's length now. Writing a page of the view past it kills the process (SIGBUS on POSIX),
  // so each copy first checks that the file still holds it: a host may have truncated its file.
  // On Windows a mapped file cannot be shortened, and this is the mapped length.
  uint64_t currentFileLength() const;

 private:
  const uint32_t size;
  uint8_t* data = nullptr;
  // Length of the view as mapped (the file's length when `size` is 0); needed to unmap on POSIX.
  size_t mappedLength = 0;
  // POSIX: the open file, kept (close-on-exec) to read its length before each copy.
  int fileDescriptor = -1;
};

// "<step>: <system text of errorCode>" with trailing white space removed, as the failures above
// carry.
std::string frameBufferFailure(const char* step, int errorCode);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_SHAREDFRAMEBUFFER_H_
