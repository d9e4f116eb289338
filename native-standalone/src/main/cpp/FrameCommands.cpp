/*
 * Registers a browser's one frame command, which switches its frames to a new buffer file of a
 * given size supplied by the host.
 */
#include "FrameCommands.h"

#include <stdexcept>

namespace tavrel {

void registerFrameCommands(MessageChannel& channel,
                           const std::string& id,
                           CefRefPtr<RenderHandler> renderHandler) {
  channel.registerHandler(
      "browser_buffer-file_" + id, [renderHandler](const std::string& payload, std::string&) {
        // The size follows the last "|": a path never ends the payload.
        const size_t bar = payload.rfind('|');
        // Splitting at the last '|' lets a path contain '|': "/a|b|4096" gives path "/a|b" and
        // size 4096. A payload with no bar, or with an empty path, is refused.
        if (bar == std::string::npos || bar == 0)
          throw std::invalid_argument("buffer file payload must be path|size: " + payload);
        const uint32_t size = parseUInt32(payload.substr(bar + 1));
        renderHandler->replaceBufferFile(payload.substr(0, bar), size);
      });
}

void unregisterFrameCommands(MessageChannel& channel, const std::string& id) {
  channel.unregisterHandler("browser_buffer-file_" + id);
}

}  // namespace tavrel
