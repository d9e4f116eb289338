// POSIX mapping of the frame buffer file: open, extend with ftruncate when shorter, mmap shared.
// The descriptor stays open: frames go into the file through it with pwrite, whose failures are
// error codes, where a copy into the view would take SIGBUS from a shortened file or a full disk.
#include "SharedFrameBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tavrel {

namespace {

// Closes `fd` keeping the errno of the failure being reported.
void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

}  // namespace

SharedFrameBuffer::SharedFrameBuffer(const std::string& fileName, uint32_t size) : size(size) {
  // Close-on-exec: CEF starts sub-processes while browsers are being created.
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(frameBufferFailure("Failed to open buffer file", errno));

  struct stat status;
  if (::fstat(fd, &status) != 0) {
    closeKeepingErrno(fd);
    throw std::runtime_error(frameBufferFailure("Failed to setup file mappings", errno));
  }
  if (size > 0 && static_cast<uint64_t>(status.st_size) < size &&
      ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    closeKeepingErrno(fd);
    throw std::runtime_error(frameBufferFailure("Failed to setup file mappings", errno));
  }
  const size_t length = size > 0 ? size : static_cast<size_t>(status.st_size);
  if (length == 0) {
    ::close(fd);
    throw std::runtime_error(frameBufferFailure("Failed to setup file mappings", EINVAL));
  }
  void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    closeKeepingErrno(fd);
    throw std::runtime_error(
        frameBufferFailure("Failed to create view of the file mapping", errno));
  }
  data = static_cast<uint8_t*>(view);
  mappedLength = length;
  fileDescriptor = fd;
}

SharedFrameBuffer::~SharedFrameBuffer() {
  ::munmap(data, mappedLength);
  ::close(fileDescriptor);
}

int SharedFrameBuffer::reserve(uint64_t bytes) {
  if (bytes > size)
    bytes = size;
  if (bytes <= reservedBytes)
    return 0;
  const int result = ::posix_fallocate(fileDescriptor, 0, static_cast<off_t>(bytes));
  if (result != 0 && result != EOPNOTSUPP && result != ENOSYS && result != EINVAL)
    return result;
  reservedBytes = bytes;
  return 0;
}

int SharedFrameBuffer::write(uint64_t offset, const void* source, size_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  while (count > 0) {
    const ssize_t written = ::pwrite(fileDescriptor, from, count, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (written == 0)
      return ENOSPC;
    from += written;
    offset += static_cast<uint64_t>(written);
    count -= static_cast<size_t>(written);
  }
  return 0;
}

uint64_t SharedFrameBuffer::currentFileLength() const {
  struct stat status;
  if (::fstat(fileDescriptor, &status) != 0)
    return 0;
  return static_cast<uint64_t>(status.st_size);
}

}  // namespace tavrel
