/*
 * Registers a browser's control commands and carries DevTools JSON to the host. Outgoing JSON is
 * escaped by escapeJsonLine, cut by jsonLineChunks and sent by sendInPieces, one request per
 * piece, each marked t while more pieces follow. The devtools-method handler and its result
 * callback meet through a shared ResultDelivery, because the result may come before or after the
 * message id is known. The other handlers parse a flag, a number or find arguments and forward
 * them to the client. The prefix table is what unregisterControlCommands removes.
 */
#include "ControlCommands.h"

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "PageCommands.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Must name every command registerControlCommands adds, or the rest outlive "browserclose".
const char* const kControlCommandPrefixes[] = {
    "browser_devtools-method_",
    "browser_devtools-events_",
    "browser_zoom_",
    "browser_find_",
    "browser_stop-finding_",
    "browser_hidden_",
    "browser_frame-rate_",
    "browser_mute_",
};

// Sends `head` + one piece of `json` per request; the answers only complete futures nobody holds.
void sendInPieces(MessageChannel& channel, const std::string& command, const std::string& head,
                  const std::string& json) {
  // Escaping comes before chunking, so piece sizes count escaped bytes. For example, about 1.2 MB
  // of escaped JSON with 524288-byte pieces gives three requests, marked "t|", "t|" and "f|".
  const std::vector<std::string> pieces = jsonLineChunks(escapeJsonLine(json), kJsonChunkBytes);
  try {
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The last piece carries "f|", so a JSON that fits in one piece is sent once, marked "f|".
      const char* more = i + 1 < pieces.size() ? "t|" : "f|";
      channel.sendRequest(command, head + more + pieces[i]);
    }
  } catch (const std::exception& e) {
    // A failed send is logged and the rest of the pieces are dropped. Nothing reaches the caller,
    // which may be the callback on the UI thread.
    LOG(WARNING) << "could not send " << command << ": " << e.what();
  }
}

// A method's result and the id that execute returns, whichever comes first.
struct ResultDelivery {
  std::mutex lock;
  // A messageId of 0 stands for "execute has not returned yet". `held` marks a result stored while
  // waiting for it.
  int messageId = 0;  // guarded by `lock`, as are the rest
  bool held = false;
  bool success = false;
  std::string json;
};

}  // namespace

// For example, "a%b\n" becomes "a%25b%0a". Other bytes, including non-ASCII ones, pass through
// unchanged.
std::string escapeJsonLine(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0d";
    else if (c == '\n')
      out += "%0a";
    else
      out.push_back(c);
  }
  return out;
}

std::vector<std::string> jsonLineChunks(const std::string& text, size_t maxBytes) {
  std::vector<std::string> pieces;
  size_t at = 0;
  do {
    // Empty text still runs the loop once and yields one empty piece.
    size_t end = text.size() - at <= maxBytes ? text.size() : at + maxBytes;
    if (end < text.size()) {
      // Not inside an escape: a "%" in the last two bytes starts one that would be cut.
      for (size_t back = 1; back <= 2 && end - back > at; ++back) {
        if (text[end - back] == '%') {
          end -= back;
          break;
        }
      }
      // Not inside a UTF-8 character: never before a continuation byte.
      while (end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    }
    pieces.push_back(text.substr(at, end - at));
    at = end;
  } while (at < text.size());
  return pieces;
}

void registerControlCommands(MessageChannel& channel,
                             const std::string& id,
                             CefRefPtr<BrowserClient> client) {
  // A pointer is captured in place of the reference, so `channel` must outlive these handlers and
  // their callbacks.
  MessageChannel* const out = &channel;
  channel.registerHandler(
      "browser_devtools-method_" + id,
      [client, out, id](const std::string& payload, std::string& result) {
        const size_t bar = payload.find('|');
        const std::string method = payload.substr(0, bar);
        // Without a '|' the whole payload is the method name and the params are empty.
        const std::string params =
            bar == std::string::npos ? std::string() : percentDecode(payload.substr(bar + 1));
        const std::string command = "browser_onDevToolsResult_" + id;
        // The result may come (on the UI thread) before execute has returned its id here; the
        // one that comes second sends it.
        auto delivery = std::make_shared<ResultDelivery>();
        const int sent = client->executeDevToolsMethod(
            method, params, [out, command, delivery](bool success, const std::string& json) {
              int messageId;
              {
                std::lock_guard<std::mutex> guard(delivery->lock);
                // Result first: it is stored, and the handler sends it once it has the id.
                if (delivery->messageId == 0) {
                  delivery->held = true;
                  delivery->success = success;
                  delivery->json = json;
                  return;
                }
                messageId = delivery->messageId;
              }
              sendInPieces(*out, command, std::to_string(messageId) + (success ? "|t|" : "|f|"),
                           json);
            });
        result = std::to_string(sent);
        // The lock makes exactly one side send. If the result came first, `held` is already true,
        // and with id 7 the handler sends "7|t|…" in pieces. Otherwise the callback sees 7 and
        // sends it.
        std::lock_guard<std::mutex> guard(delivery->lock);
        delivery->messageId = sent;
        if (delivery->held)
          sendInPieces(*out, command, result + (delivery->success ? "|t|" : "|f|"), delivery->json);
      });
  channel.registerHandler(
      "browser_devtools-events_" + id,
      [client, out, id](const std::string& payload, std::string&) {
        // Any payload parseFlag reads as false removes the event handler.
        if (!parseFlag(payload)) {
          client->setDevToolsEventHandler(nullptr);
          return;
        }
        const std::string command = "browser_onDevToolsEvent_" + id;
        client->setDevToolsEventHandler(
            [out, command](const std::string& method, const std::string& paramsJson) {
              sendInPieces(*out, command, method + "|", paramsJson);
            });
      });
  channel.registerHandler("browser_zoom_" + id, [client](const std::string& payload, std::string&) {
    client->setZoomLevel(parseZoomLevel(payload));
  });
  channel.registerHandler("browser_find_" + id, [client](const std::string& payload, std::string&) {
    std::vector<std::string> fields = splitString(payload, '|');
    // For a payload such as "t|f|f|", where splitString yields three fields, an empty fourth field
    // is added so the empty text is searched for rather than refused.
    if (fields.size() == 3 && !payload.empty() && payload.back() == '|')
      fields.emplace_back();  // an empty text
    requireFields(fields, 4, "find (forward|matchCase|findNext|text)");
    const std::string text = percentDecode(fields[3]);
    // The flags are passed in payload order: forward, matchCase, findNext.
    client->find(CefString(text), parseFlag(fields[0]), parseFlag(fields[1]),
                 parseFlag(fields[2]));
  });
  channel.registerHandler(
      "browser_stop-finding_" + id,
      [client](const std::string& payload, std::string&) { client->stopFinding(parseFlag(payload)); });
  channel.registerHandler("browser_hidden_" + id, [client](const std::string& payload, std::string&) {
    client->setHidden(parseFlag(payload));
  });
  channel.registerHandler("browser_frame-rate_" + id,
                          [client](const std::string& payload, std::string&) {
                            client->setFrameRate(parseFrameRate(payload));
                          });
  channel.registerHandler("browser_mute_" + id, [client](const std::string& payload, std::string&) {
    client->setAudioMuted(parseFlag(payload));
  });
}

int parseFrameRate(const std::string& payload) {
  // Digits only (no sign, space or fraction), at most three: what lies outside 1..60 the client
  // refuses.
  if (payload.empty() || payload.size() > 3 ||
      payload.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("frame rate must be a whole number: " + payload.substr(0, 40));
  // At most three digits, so stoi cannot overflow. For example, "30" gives 30, while "0" and "999"
  // pass here and are refused by the client. "+5", "7.5" and "" throw above.
  return std::stoi(payload);
}

double parseZoomLevel(const std::string& payload) {
  size_t used = 0;
  double level = 0;
  try {
    // Empty text or text that does not read throws invalid_argument, and "1e999" throws
    // out_of_range. Both are caught, and `used` = 0 sends them to the refusal below.
    level = std::stod(payload, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Trailing text is refused: "1.5x" stops after 3 of 4 bytes. Leading whitespace is skipped by
  // stod and counted in `used`, so " 1.5" is accepted.
  if (payload.empty() || used != payload.size())
    throw std::invalid_argument("zoom level must be a decimal number: " + payload.substr(0, 40));
  return level;
}

void unregisterControlCommands(MessageChannel& channel, const std::string& id) {
  for (const char* prefix : kControlCommandPrefixes)
    channel.unregisterHandler(prefix + id);
}

}  // namespace tavrel
