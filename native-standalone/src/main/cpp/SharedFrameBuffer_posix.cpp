// POSIX mapping of the frame buffer file: open, extend with ftruncate when shorter, mmap shared.
// The descriptor stays open for the length checks and reservations. Frames are copied into the view
// under a SIGBUS guard: a page the file no longer backs (shortened, or no block on a full disk)
// fails the copy instead of killing the process.
#include "SharedFrameBuffer.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tavrel {

namespace {

// Closes `fd` keeping the errno of the failure being reported.
void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// The guard of a copy into a view: where the copy of this thread jumps back to when a page of the
// view has no file behind it. Null outside a copy. Volatile, and fenced around the copy: the
// compiler must not move the stores across a memcpy that never reads them.
thread_local sigjmp_buf* volatile guardedCopy = nullptr;
// The handler found when the guard was installed; bus errors outside a copy go there.
struct sigaction previousBusHandler;

void onBusError(int signal, siginfo_t* info, void* context) {
  if (guardedCopy != nullptr)
    siglongjmp(*guardedCopy, 1);
  // Not a frame's copy: what would have happened without the guard.
  if ((previousBusHandler.sa_flags & SA_SIGINFO) != 0 && previousBusHandler.sa_sigaction) {
    previousBusHandler.sa_sigaction(signal, info, context);
    return;
  }
  if (previousBusHandler.sa_handler != SIG_DFL && previousBusHandler.sa_handler != SIG_IGN) {
    previousBusHandler.sa_handler(signal);
    return;
  }
  // The default action: returning re-runs the faulting instruction, which now ends the process.
  ::signal(SIGBUS, SIG_DFL);
}

// Installed at the first copy rather than at start, so that it comes after any handler the
// runtime installs during its start (and hands it every fault that is not a copy's).
void installFaultGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusHandler);
  });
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

int SharedFrameBuffer::write(const uint8_t* frame, const std::vector<Span>& spans) {
  installFaultGuard();
  // Only `jump` lives across the jump back; nothing is changed between sigsetjmp and the copies.
  sigjmp_buf jump;
  if (sigsetjmp(jump, 1) != 0) {
    guardedCopy = nullptr;
    return EFAULT;
  }
  guardedCopy = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (const Span& span : spans)
    std::memcpy(data + span.offset, frame + span.offset, span.count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guardedCopy = nullptr;
  return 0;
}

uint64_t SharedFrameBuffer::currentFileLength() const {
  struct stat status;
  if (::fstat(fileDescriptor, &status) != 0)
    return 0;
  return static_cast<uint64_t>(status.st_size);
}

}  // namespace tavrel
