// The standalone program's commands that control a browser as a whole (DevTools access), and the
// requests that carry their results and events to the host.
#ifndef TAVREL_NATIVE_STANDALONE_CONTROLCOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_CONTROLCOMMANDS_H_

#include <string>
#include <vector>

#include "BrowserClient.h"
#include "MessageChannel.h"

namespace tavrel {

// JSON crosses the line protocol untouched but for three bytes: "%" as %25, CR as %0d and LF as
// %0a (JSON never needs a raw line break, so most texts cross unchanged). percentDecode
// (PageCommands.h) reads it back.
std::string escapeJsonLine(const std::string& json);

// Pieces of escaped `text`, each at most `maxBytes` long, cut neither inside a %XX escape nor
// inside a UTF-8 character (the host decodes each line as UTF-8 on its own). At least one piece.
std::vector<std::string> jsonLineChunks(const std::string& text, size_t maxBytes);

// The largest piece of JSON one request carries: results and events longer than this come as
// several requests, so a screenshot of many megabytes reaches the host whole while each line stays
// far below the host's line limit.
constexpr size_t kJsonChunkBytes = size_t{512} << 10;

// Registers, for browser `id` (reader thread; each handler holds a reference to the client):
//   "browser_devtools-method_" + id  payload `method|params` (params escaped as above, may be
//       empty); answered with the message id. Bad arguments are an error answer and send
//       nothing. The result comes later as requests "browser_onDevToolsResult_" + id with
//       `messageId|success|more|json`: success t/f (f: json is DevTools' error dictionary), more
//       t while further pieces of the same JSON follow, json escaped. The host joins the pieces.
//   "browser_devtools-events_" + id  payload t (send events) or f (stop). While on, every event of
//       the domains the host enabled is sent as "browser_onDevToolsEvent_" + id with
//       `method|more|params`, in pieces as above. A host that never turns them on hears none.
//   "browser_zoom_" + id  payload the zoom level, a decimal number (CEF's: 0 is 100%, each level
//       a factor of 1.2); one that does not read or lies outside the core's bounds is an error
//       answer and changes nothing.
//   "browser_find_" + id  payload `forward|matchCase|findNext|text` (flags t/f, the text
//       percent-encoded UTF-8): finds text in the page; results are the event "find"
//       ("browser_onFindResult_", PageCommands.h) of a host that subscribed to it.
//   "browser_stop-finding_" + id  payload clearSelection, t or f.
//   "browser_hidden_" + id  payload t (hidden: nothing is painted, the engine stops making
//       frames) or f (shown: a whole frame is painted at once).
//   "browser_frame-rate_" + id  payload the most frames painted a second, a whole number from 1
//       to 60; anything else is an error answer and changes nothing.
//   "browser_mute_" + id  payload t (the page's audio muted) or f.
void registerControlCommands(MessageChannel& channel,
                             const std::string& id,
                             CefRefPtr<BrowserClient> client);
// The zoom level of "browser_zoom_"'s payload: the whole text one decimal number ("nan" and "inf"
// read, and are refused by the client). Throws std::invalid_argument otherwise.
double parseZoomLevel(const std::string& payload);

// The frame rate of "browser_frame-rate_"'s payload: digits only (the client checks the range).
// Throws std::invalid_argument otherwise.
int parseFrameRate(const std::string& payload);

// Removes them again; absent names are ignored.
void unregisterControlCommands(MessageChannel& channel, const std::string& id);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_CONTROLCOMMANDS_H_
