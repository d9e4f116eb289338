// POSIX mapping of the frame buffer file: open, extend with ftruncate when shorter, reserve the
// blocks, mmap shared. The descriptor stays open for the length checks before each copy.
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
  // A sparse file gets its blocks only when a frame is written into the view, and a full file
  // system then answers with SIGBUS. File systems that cannot reserve are used as they are.
  const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  if (reserved != 0 && reserved != EOPNOTSUPP && reserved != ENOSYS && reserved != EINVAL) {
    ::close(fd);
    throw std::runtime_error(frameBufferFailure("Failed to setup file mappings", reserved));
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

uint64_t SharedFrameBuffer::currentFileLength() const {
  struct stat status;
  if (::fstat(fileDescriptor, &status) != 0)
    return 0;
  return static_cast<uint64_t>(status.st_size);
}

}  // namespace tavrel
