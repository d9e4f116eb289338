/*
 * The Windows thread id for log lines and attached thread names.
 */
#include <windows.h>

#include "JNIHelper.h"

namespace tavrel {

uint64_t JNIHelper::currentThreadId() {
  return static_cast<uint64_t>(::GetCurrentThreadId());
}

}  // namespace tavrel
