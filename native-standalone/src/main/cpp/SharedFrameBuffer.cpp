// The platform-neutral part of the frame buffer; the mapping itself is in
// SharedFrameBuffer_<os>.cpp.
#include "SharedFrameBuffer.h"

#include <cctype>
#include <system_error>

namespace tavrel {

std::string frameBufferFailure(const char* step, int errorCode) {
  std::string text = std::system_category().message(errorCode);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  return std::string(step) + ": " + (text.empty() ? "unknown error" : text);
}

}  // namespace tavrel
