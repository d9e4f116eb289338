#include <sys/syscall.h>
#include <unistd.h>

#include "JNIHelper.h"

namespace tavrel {

uint64_t JNIHelper::currentThreadId() {
  // The kernel's thread id, as `top -H` and `/proc/<pid>/task` show it.
  return static_cast<uint64_t>(::syscall(SYS_gettid));
}

}  // namespace tavrel
