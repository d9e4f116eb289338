// Requests of the host's schemes answered by the host: "resource_register" (host to program,
// `scheme|domain`) registers a scheme handler factory whose handlers ask the host, on the
// runtime's resource threads (never the UI thread), with requests the program waits for:
//   "resource_open"  `n|method|url|headers|body` (url, headers and body percent-encoded; headers
//                    as "name: value" lines), answered `status|statusText|mimeType|length|headers`
//                    (texts percent-encoded, length -1 when unknown);
//   "resource_read"  `n|max`, answered with the next piece of at most `max` bytes in base64, or
//                    nothing at the end;
//   "resource_close" `n`, not waited for: the page went before the end.
// `n` numbers the program's requests. The program pulls the body piece by piece, so neither side
// holds it whole. A request body must fit one line (about 340 KiB of any bytes).
#ifndef TAVREL_NATIVE_STANDALONE_RESOURCECOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_RESOURCECOMMANDS_H_

#include <string>
#include <vector>

#include "MessageChannel.h"

namespace tavrel {

// Registers "resource_register" on `channel`, which must outlive the runtime (CEF is shut down,
// and its factories with it, before the channel goes). Reader thread.
void registerResourceCommands(MessageChannel& channel);
void unregisterResourceCommands(MessageChannel& channel);

// Standard base64 without line breaks; false on any other character.
bool decodeBase64Text(const std::string& text, std::vector<char>& out);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_RESOURCECOMMANDS_H_
