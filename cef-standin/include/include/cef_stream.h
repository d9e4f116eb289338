// Byte streams. The runtime writes through a CefStreamWriter; a client supplies the bytes' sink as
// a CefWriteHandler.
#ifndef CEF_INCLUDE_CEF_STREAM_H_
#define CEF_INCLUDE_CEF_STREAM_H_

#include <cstddef>
#include <cstdint>

#include "include/cef_base.h"

// A client's sink for a stream writer. Called on the thread that writes.
class CefWriteHandler : public virtual CefBaseRefCounted {
 public:
  // Writes `n` items of `size` bytes from `ptr`; returns the number of items written.
  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  // Seeks to `offset` from SEEK_SET, SEEK_CUR or SEEK_END (`whence`); 0 on success.
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  // True when calls may block (the writer is then used only off the UI and IO threads).
  virtual bool MayBlock() = 0;
};

class CefStreamWriter : public virtual CefBaseRefCounted {
 public:
  // A writer over `handler`; null for a null handler.
  CEF_EXPORT static CefRefPtr<CefStreamWriter> CreateForHandler(CefRefPtr<CefWriteHandler> handler);

  virtual size_t Write(const void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Flush() = 0;
  virtual bool MayBlock() = 0;
};

#endif  // CEF_INCLUDE_CEF_STREAM_H_
