// The standalone program's frame commands: a host that needs a larger buffer file hands the
// program a new one.
#ifndef TAVREL_NATIVE_STANDALONE_FRAMECOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_FRAMECOMMANDS_H_

#include <string>

#include "MessageChannel.h"
#include "RenderHandler.h"

namespace tavrel {

// Registers "browser_buffer-file_" + id beside the browser's other commands: payload the new buffer
// file's path, "|" and its size in bytes (unsigned 32-bit, as "browsercreate" reads it). The file is
// mapped at once (the answer is the buffer's failure when it cannot be, and the old file stays);
// the next frame goes into it whole. The host may remove the old file after the answer. A host
// that never sends it keeps its one file for the browser's life. Reader thread; the handler holds a
// reference to the render handler.
void registerFrameCommands(MessageChannel& channel,
                           const std::string& id,
                           CefRefPtr<RenderHandler> renderHandler);
// Removes them again; absent names are ignored.
void unregisterFrameCommands(MessageChannel& channel, const std::string& id);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_FRAMECOMMANDS_H_
