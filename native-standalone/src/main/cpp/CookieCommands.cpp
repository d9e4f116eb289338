/*
 * Serves the four cookie commands of the message channel. Each handler waits for the runtime,
 * splits its payload on '|', reduces the request id to a decimal number and hands the work to
 * CookieAccess. The CookieAccess callback later sends a "cookies-answer" request of the form
 * id|more|ok, followed by any data. Cookies travel as twelve comma-separated fields, written by
 * cookieFields and read by parseCookieFields. Answers are sent from those callbacks rather than
 * from the handler, so the channel must outlive every pending CookieAccess call.
 */
#include "CookieCommands.h"

#include <exception>
#include <stdexcept>

#include "PageCommands.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Must name every handler registerCookieCommands adds, since unregisterCookieCommands removes only
// these.
const char* const kCookieCommands[] = {"cookies_visit", "cookies_set", "cookies_delete",
                                       "cookies_flush"};

// Accepts only a number that std::stoll consumes to the last character. "12x" stops after 2 of 3
// characters, and an empty, non-numeric or out-of-range text throws inside stoll and leaves used
// at 0. Every such case therefore reports as std::invalid_argument.
int64_t parseInt64(const std::string& text) {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size())
    throw std::invalid_argument("cookie time must be a whole number");
  return value;
}

// Swallows a failed send with a warning, so no exception leaves the CookieAccess callback that
// calls it.
void answer(MessageChannel& channel, const std::string& payload) {
  try {
    channel.sendRequest("cookies-answer", payload);
  } catch (const std::exception& e) {
    LOG(WARNING) << "could not send cookies-answer: " << e.what();
  }
}

}  // namespace

// Fields go in the order parseCookieFields reads them. The texts are percent-encoded so that a ','
// or '|' inside a name or value cannot be taken for a separator.
std::string cookieFields(const CookieValues& c) {
  return percentEncode(c.name) + "," + percentEncode(c.value) + "," + percentEncode(c.domain) +
         "," + percentEncode(c.path) + "," + (c.secure ? "t" : "f") + "," +
         (c.httpOnly ? "t" : "f") + "," + std::to_string(c.creation) + "," +
         std::to_string(c.lastAccess) + "," + (c.hasExpires ? "t" : "f") + "," +
         std::to_string(c.expires) + "," + std::to_string(c.sameSite) + "," +
         std::to_string(c.priority);
}

CookieValues parseCookieFields(const std::string& text) {
  std::vector<std::string> f = splitString(text, ',');
  // Anything but exactly twelve pieces is refused before any field is decoded.
  if (f.size() != 12)
    throw std::invalid_argument(
        "cookie must be name,value,domain,path,secure,httpOnly,creation,lastAccess,hasExpires,"
        "expires,sameSite,priority");
  CookieValues c;
  c.name = percentDecode(f[0]);
  c.value = percentDecode(f[1]);
  c.domain = percentDecode(f[2]);
  c.path = percentDecode(f[3]);
  c.secure = parseFlag(f[4]);
  c.httpOnly = parseFlag(f[5]);
  c.creation = parseInt64(f[6]);
  c.lastAccess = parseInt64(f[7]);
  c.hasExpires = parseFlag(f[8]);
  c.expires = parseInt64(f[9]);
  c.sameSite = parseInt(f[10]);
  c.priority = parseInt(f[11]);
  return c;
}

void registerCookieCommands(MessageChannel& channel, std::function<void()> awaitRuntime) {
  // A pointer to the channel is captured so that each CookieAccess callback can still answer after
  // its handler has returned.
  MessageChannel* const out = &channel;
  channel.registerHandler("cookies_visit", [out, awaitRuntime](const std::string& payload,
                                                      std::string&) {
    awaitRuntime();
    const std::vector<std::string> f = splitString(payload, '|');
    // The url field may be left out, which visits every cookie as an empty url does.
    if (f.size() < 2 || f.size() > 3)
      throw std::invalid_argument("cookies_visit must be requestId|includeHttpOnly|url");
    const std::string id = std::to_string(parseUInt32(f[0]));
    const std::string url = f.size() > 2 ? percentDecode(f[2]) : std::string();
    CookieAccess::visit(url, parseFlag(f[1]),
                        [out, id](bool ok, std::vector<CookieValues> cookies) {
                          // The ok flag is repeated in every piece, right after the more flag.
                          const std::string head = ok ? "|t" : "|f";
                          std::string run;
                          for (const CookieValues& cookie : cookies) {
                            const std::string one = "|" + cookieFields(cookie);
                            // A piece is closed before a cookie that would push it past
                            // kCookieChunkBytes, but never while it is empty, so one oversized
                            // cookie still goes out alone. With id 5 and cookies a and b that do
                            // not fit together, the host gets "5|t|t|a", then "5|f|t|b".
                            if (!run.empty() && run.size() + one.size() > kCookieChunkBytes) {
                              answer(*out, id + "|t" + head + run);
                              run.clear();
                            }
                            run += one;
                          }
                          // The last piece, with more set to f, is always sent, even when there
                          // are no cookies at all ("5|f|t").
                          answer(*out, id + "|f" + head + run);
                        });
  });
  channel.registerHandler("cookies_set", [out, awaitRuntime](const std::string& payload,
                                                      std::string&) {
    awaitRuntime();
    const std::vector<std::string> f = splitString(payload, '|');
    if (f.size() != 3)
      throw std::invalid_argument("cookies_set must be requestId|url|cookie");
    const std::string id = std::to_string(parseUInt32(f[0]));
    CookieAccess::set(percentDecode(f[1]), parseCookieFields(f[2]), [out, id](bool ok) {
      answer(*out, id + "|f|" + (ok ? "t" : "f"));
    });
  });
  channel.registerHandler("cookies_delete", [out, awaitRuntime](const std::string& payload,
                                                      std::string&) {
    awaitRuntime();
    std::vector<std::string> f = splitString(payload, '|');
    // Pads only when the payload ends in '|' and the split returned fewer than three pieces, so
    // "7|url|" gives an empty name instead of a format error.
    while (f.size() < 3 && !payload.empty() && payload.back() == '|')
      f.emplace_back();  // trailing empty fields
    if (f.size() != 3)
      throw std::invalid_argument("cookies_delete must be requestId|url|name");
    const std::string id = std::to_string(parseUInt32(f[0]));
    CookieAccess::remove(percentDecode(f[1]), percentDecode(f[2]),
                         [out, id](bool ok, int deleted) {
                           answer(*out, id + "|f|" + (ok ? "t|" : "f|") + std::to_string(deleted));
                         });
  });
  channel.registerHandler("cookies_flush", [out, awaitRuntime](const std::string& payload,
                                                      std::string&) {
    awaitRuntime();
    const std::string id = std::to_string(parseUInt32(payload));
    CookieAccess::flush([out, id](bool ok) { answer(*out, id + "|f|" + (ok ? "t" : "f")); });
  });
}

void unregisterCookieCommands(MessageChannel& channel) {
  for (const char* name : kCookieCommands)
    channel.unregisterHandler(name);
}

}  // namespace tavrel
