// POSIX mapping of the frame buffer file: open, extend with ftruncate when shorter, mmap shared.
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
  // The view keeps the file mapped; the descriptor is not needed any more.
  closeKeepingErrno(fd);
  if (view == MAP_FAILED) {
    throw std::runtime_error(
        frameBufferFailure("Failed to create view of the file mapping", errno));
  }
  data = static_cast<uint8_t*>(view);
  mappedLength = length;
}

SharedFrameBuffer::~SharedFrameBuffer() {
  ::munmap(data, mappedLength);
}

}  // namespace tavrel
