// The standalone program's cookie commands (the runtime's cookies, not one browser's) and the
// request that carries their outcomes to the host. Cookie texts are data: percent-encoded on the
// line and never logged.
#ifndef TAVREL_NATIVE_STANDALONE_COOKIECOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_COOKIECOMMANDS_H_

#include <functional>
#include <string>
#include <vector>

#include "CookieAccess.h"
#include "MessageChannel.h"

namespace tavrel {

// A cookie on the line: `name,value,domain,path,secure,httpOnly,creation,lastAccess,hasExpires,
// expires,sameSite,priority`, texts percent-encoded, flags t/f, times and enums decimal.
std::string cookieFields(const CookieValues& cookie);
// Reads them back; throws std::invalid_argument (or std::out_of_range) when they do not read.
CookieValues parseCookieFields(const std::string& text);

// The largest run of cookies one outcome request carries; longer visits come in pieces.
constexpr size_t kCookieChunkBytes = size_t{256} << 10;

// Registers (reader thread), each answered at once: empty when it began, an error answer (nothing
// done, no outcome) for a payload that does not read or input the core refuses (an empty or
// badly formed name, a URL that does not parse, ';' or control characters in a field):
//   "cookies_visit"   `requestId|includeHttpOnly|url` (url encoded; empty: every cookie)
//   "cookies_set"     `requestId|url|cookie` (cookie as cookieFields)
//   "cookies_delete"  `requestId|url|name` (both encoded, either may be empty)
//   "cookies_flush"   `requestId`
// The outcome follows as the request "cookies-answer" `requestId|more|ok...`: a visit's cookies
// as further `|cookie` fields, in pieces (more t while others follow) of at most
// kCookieChunkBytes; a delete's count as one more field; ok f when cookies cannot be accessed.
// Each command first waits for `awaitRuntime` (CEF initialised), as browser creation does.
void registerCookieCommands(MessageChannel& channel, std::function<void()> awaitRuntime);
void unregisterCookieCommands(MessageChannel& channel);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_COOKIECOMMANDS_H_
