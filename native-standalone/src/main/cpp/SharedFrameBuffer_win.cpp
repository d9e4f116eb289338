// Windows mapping of the frame buffer file: CreateFileW, CreateFileMappingW, MapViewOfFile. The
// host's path is UTF-8 protocol text; the ANSI calls would read it in the ANSI code page and miss
// every non-ASCII path (a user named Zoë has one under her temp directory).
#include "SharedFrameBuffer.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "WideText.h"

namespace tavrel {

SharedFrameBuffer::SharedFrameBuffer(const std::string& fileName, uint32_t size) : size(size) {
  // Sharing deletion too: a host may hold its file open delete-on-close, so that the file goes
  // with the host's last handle even when the host is killed.
  HANDLE file = CreateFileW(utf8ToWide(fileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error(
        frameBufferFailure("Failed to open buffer file", static_cast<int>(GetLastError())));
  }

  // The maximum size extends a shorter file to `size`; 0 takes the file's current length.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
  if (mapping == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    throw std::runtime_error(
        frameBufferFailure("Failed to setup file mappings", static_cast<int>(error)));
  }

  // Length 0 maps the whole mapping. The view alone keeps the mapping alive, so both handles close
  // as soon as it exists.
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  const DWORD viewError = GetLastError();
  CloseHandle(file);
  CloseHandle(mapping);
  if (view == nullptr) {
    throw std::runtime_error(frameBufferFailure("Failed to create view of the file mapping",
                                                static_cast<int>(viewError)));
  }
  data = static_cast<uint8_t*>(view);
  mappedLength = size;
}

SharedFrameBuffer::~SharedFrameBuffer() {
  UnmapViewOfFile(data);
}

int SharedFrameBuffer::reserve(uint64_t) {
  // The mapping extended the file to its size with allocated blocks.
  return 0;
}

int SharedFrameBuffer::write(const uint8_t* frame, const std::vector<Span>& spans) {
  // Windows cannot shorten a file while this view exists, and the mapping holds the file's blocks,
  // so the copy cannot fault on the file.
  for (const Span& span : spans)
    std::memcpy(data + span.offset, frame + span.offset, span.count);
  return 0;
}

uint64_t SharedFrameBuffer::currentFileLength() const {
  // Windows refuses to shorten a file while a view of it exists.
  return mappedLength;
}

}  // namespace tavrel
