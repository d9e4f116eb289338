/*
 * Handles the page side of the per-browser protocol: percent coding, the event sink
 * RemoteBrowserEvents, the parsing of question answers, and the registration of the page commands.
 * The host's "browser_subscribe_" runs subscribe on the reader thread, which replaces the atomic
 * group bits. Each UI-thread event method then formats its payload and passes it to send, which
 * checks the bits and posts the request without waiting for a reply. Answers come back through
 * "browser_answer_": parseQuestionAnswer reads them, and the client's question book resolves them.
 * Payloads use "|" or "," as separators, so free text is either percent-encoded or cleaned with
 * lineText.
 */
#include "PageCommands.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "include/base/cef_logging.h"

namespace tavrel {

// The subscription names "browser_subscribe_" takes, as its error answer lists them.
constexpr char kKnownEvents[] =
    "load, title, address, cursor, jsdialog, newwindow, filedialog, download, tooltip, status, "
    "contextmenu, query, popupwidget, ime, permission, auth, certificate, filetypes, drag, find";

namespace {

// Local names for the header's group bits; the groups without an alias are tested with the header
// constants directly, which have the same values.
constexpr uint32_t kLoad = kSubscribeLoad;
constexpr uint32_t kTitle = kSubscribeTitle;
constexpr uint32_t kAddress = kSubscribeAddress;
constexpr uint32_t kCursor = kSubscribeCursor;
// The mouse's events (MouseCommands.cpp).
constexpr uint32_t kTooltip = kSubscribeTooltip;
constexpr uint32_t kStatus = kSubscribeStatus;
constexpr uint32_t kContextMenu = kSubscribeContextMenu;
constexpr uint32_t kQuery = kSubscribeQuery;
constexpr uint32_t kPopupWidget = kSubscribePopupWidget;
constexpr uint32_t kIme = kSubscribeIme;

// unregisterPageCommands walks this list, so it must hold each of the six prefixes
// registerPageCommands adds.
const char* const kPageCommandPrefixes[] = {
    "browser_go-back_",    "browser_go-forward_", "browser_stop-load_",
    "browser_execute-js_", "browser_subscribe_",  "browser_answer_",
};

// Returns -1 for any non-hex character so percentDecode can reject the escape; for example 'B'
// gives 11 and 'g' gives -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// UTF-8 of `text` fit for one protocol line: CR and LF (and with `commasToo` commas) become spaces.
std::string lineText(const CefString& text, bool commasToo = false) {
  // Replacing single bytes is safe for UTF-8, because CR, LF and ',' never occur inside a
  // multi-byte sequence.
  std::string utf8 = text.ToString();
  for (char& c : utf8) {
    if (c == '\r' || c == '\n' || (commasToo && c == ','))
      c = ' ';
  }
  return utf8;
}

const char* flag(bool value) {
  return value ? "t" : "f";
}

}  // namespace

// Example: "a%2Cb+c" decodes to "a,b+c". The result may hold any byte, NUL included, which is why
// answer paths are checked afterwards.
std::string percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both indices are bounds-checked first, so a "%" among the last two characters reads -1 and
    // throws instead of reading past the end.
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0)
      throw std::invalid_argument("bad percent escape at " + std::to_string(i));
    out.push_back(static_cast<char>(high * 16 + low));
    // Together with the loop's ++i, this skips the whole three-character escape.
    i += 2;
  }
  return out;
}

// Iterating as unsigned char makes c >> 4 and c & 15 valid indices for bytes from 0x80 up. For
// example, "é" (UTF-8 c3 a9) becomes "%c3%a9". The hex is lowercase, and percentDecode accepts
// either case, so the two round-trip.
std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 16);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Keeps only a pointer to the channel; the sink does not own it.
RemoteBrowserEvents::RemoteBrowserEvents(MessageChannel& channel, const std::string& browserId)
    : channel(&channel), browserId(browserId) {}

void RemoteBrowserEvents::subscribe(const std::string& payload) {
  uint32_t groups = 0;
  bool dirty = false;
  // The bits are collected in a local and stored only after every name has matched, so an unknown
  // name throws and leaves the earlier subscription whole. A repeated name is harmless because the
  // bits are ORed.
  for (const std::string& name : splitString(payload, ',')) {
    if (name == "dirty")
      dirty = true;
    else if (name == "load")
      groups |= kLoad;
    else if (name == "title")
      groups |= kTitle;
    else if (name == "address")
      groups |= kAddress;
    else if (name == "cursor")
      groups |= kCursor;
    else if (name == "jsdialog")
      groups |= kSubscribeJSDialog;
    else if (name == "newwindow")
      groups |= kSubscribeNewWindow;
    else if (name == "filedialog")
      groups |= RemoteBrowserEvents::kFileDialogGroup;
    else if (name == "download")
      groups |= RemoteBrowserEvents::kDownloadGroup;
    else if (name == "filetypes")
      groups |= RemoteBrowserEvents::kFileTypesGroup;
    else if (name == "tooltip")
      groups |= kTooltip;
    else if (name == "status")
      groups |= kStatus;
    else if (name == "contextmenu")
      groups |= kContextMenu;
    else if (name == "query")
      groups |= kQuery;
    else if (name == "popupwidget")
      groups |= kPopupWidget;
    else if (name == "ime")
      groups |= kIme;
    else if (name == "permission")
      groups |= kSubscribePermission;
    else if (name == "auth")
      groups |= kSubscribeAuth;
    else if (name == "certificate")
      groups |= kSubscribeCertificate;
    else if (name == "drag")
      groups |= kSubscribeDrag;
    else if (name == "find")
      groups |= kSubscribeFind;
    else
      throw std::invalid_argument("unknown event \"" + name + "\" (known: " +
                                  std::string(kKnownEvents) + ")");
  }
  // The group bits and the dirty flag are two separate atomics, stored in this order; a paint or
  // event running between the two stores can see the new groups with the old dirty flag.
  subscribed = groups;
  dirtyWanted->store(dirty);
}

// Failures from sendRequest are caught and logged here, so a broken channel never throws out of a
// CEF callback. The bool result lets onContextMenu report whether the host was actually asked.
bool RemoteBrowserEvents::send(uint32_t group, const char* prefix, const std::string& payload) {
  if ((subscribed.load() & group) == 0)
    return false;
  try {
    // Not waited for: the answer only completes a future nobody holds.
    channel->sendRequest(prefix + browserId, payload);
    return true;
  } catch (const std::exception& e) {
    LOG(WARNING) << "could not send " << prefix << browserId << ": " << e.what();
    return false;
  }
}

void RemoteBrowserEvents::onLoadStart() {
  send(kLoad, "browser_onLoadStart_", "");
}

void RemoteBrowserEvents::onLoadEnd(int httpStatusCode) {
  send(kLoad, "browser_onLoadEnd_", std::to_string(httpStatusCode));
}

void RemoteBrowserEvents::onLoadError(int errorCode,
                                      const CefString& errorText,
                                      const CefString& failedUrl) {
  send(kLoad, "browser_onLoadError_",
       std::to_string(errorCode) + "," + lineText(errorText, true) + "," + lineText(failedUrl));
}

void RemoteBrowserEvents::onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) {
  // The first flag is wrapped in std::string so the + chain joins strings rather than adding to a
  // const char*.
  send(kLoad, "browser_onLoadingState_",
       std::string(flag(isLoading)) + "," + flag(canGoBack) + "," + flag(canGoForward));
}

void RemoteBrowserEvents::onTitleChange(const CefString& title) {
  send(kTitle, "browser_onTitleChange_", lineText(title));
}

void RemoteBrowserEvents::onAddressChange(const CefString& url) {
  send(kAddress, "browser_onAddressChange_", lineText(url));
}

void RemoteBrowserEvents::onCursorChange(cef_cursor_type_t type) {
  // Sends CEF's cursor type as its plain integer value.
  send(kCursor, "browser_onCursorChange_", std::to_string(static_cast<int>(type)));
}

void RemoteBrowserEvents::onQuestionWithdrawn(uint64_t id) {
  // Questions exist only for a host that subscribed to them, so any subscription lets it through.
  send(~0u, "browser_onQuestionWithdrawn_", std::to_string(id));
}

// The mouse's events.

void RemoteBrowserEvents::onTooltip(const CefString& text) {
  // Tooltip and status texts keep their commas, because each payload is a single field.
  send(kTooltip, "browser_onTooltip_", lineText(text));
}

void RemoteBrowserEvents::onStatusMessage(const CefString& value) {
  send(kStatus, "browser_onStatusMessage_", lineText(value));
}

bool RemoteBrowserEvents::onContextMenu(uint64_t questionId, const ContextMenu& menu) {
  // Returns false when "contextmenu" is not subscribed or the send failed, so the caller knows the
  // host will not answer.
  return send(kContextMenu, "browser_onContextMenu_", contextMenuPayload(questionId, menu));
}

bool RemoteBrowserEvents::onQuery(uint64_t questionId, const CefString& request, bool persistent) {
  // Checks the subscription here instead of through send, so an unsubscribed host gets false
  // without any size check, and the length check runs before anything is sent.
  if ((subscribed.load() & kQuery) == 0)
    return false;
  const std::string command = "browser_onQuery_" + browserId;
  const std::string payload =
      std::to_string(questionId) + "|" + flag(persistent) + "|" + percentEncode(request.ToString());
  // ":" id "|" command "|" payload: the id takes at most 20 digits.
  const size_t lineBytes = 1 + 20 + 1 + command.size() + 1 + payload.size();
  if (lineBytes > MessageChannel::kMaxLineBytes) {
    // This throw is outside the try below, so the length_error reaches onQuery's caller instead of
    // being logged.
    throw std::length_error("query request too long for the protocol: " +
                            std::to_string(payload.size()) +
                            " bytes percent-encoded, a line holds at most " +
                            std::to_string(MessageChannel::kMaxLineBytes) + " bytes");
  }
  try {
    channel->sendRequest(command, payload);
  } catch (const std::exception& e) {
    LOG(WARNING) << "could not send " << command << ": " << e.what();
    return false;
  }
  return true;
}

void RemoteBrowserEvents::onPopupShow(bool show) {
  send(kPopupWidget, "browser_onPopupShow_", flag(show));
}

void RemoteBrowserEvents::onPopupSize(const CefRect& rect) {
  send(kPopupWidget, "browser_onPopupSize_",
       std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) +
           "," + std::to_string(rect.height));
}

void RemoteBrowserEvents::onImeCompositionRangeChanged(const CefRange& range,
                                                       const std::vector<CefRect>& bounds) {
  // Example: range 2..4 with one rectangle gives "2,4|10,20,8,16"; with no rectangles only
  // "from,to" is sent.
  std::string payload =
      std::to_string(static_cast<int>(range.from)) + "," + std::to_string(static_cast<int>(range.to));
  for (const CefRect& r : bounds) {
    payload += "|" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
               std::to_string(r.width) + "," + std::to_string(r.height);
  }
  send(kIme, "browser_onImeCompositionRangeChanged_", payload);
}

void RemoteBrowserEvents::onFindResult(int identifier, int count, const CefRect& selectionRect,
                                       int activeMatchOrdinal, bool finalUpdate) {
  // The eight fields are sent in the order of the header's format, with finalUpdate as a t/f flag.
  send(kSubscribeFind, "browser_onFindResult_",
       std::to_string(identifier) + "," + std::to_string(count) + "," +
           std::to_string(selectionRect.x) + "," + std::to_string(selectionRect.y) + "," +
           std::to_string(selectionRect.width) + "," + std::to_string(selectionRect.height) + "," +
           std::to_string(activeMatchOrdinal) + "," + flag(finalUpdate));
}

QuestionReply parseQuestionAnswer(const std::string& payload) {
  std::vector<std::string> fields = splitString(payload, '|');
  // splitString drops a last empty field: "id|f|0|" is an answer with an empty text.
  // The split drops a last empty field: "7|t|113|" is an answer with an empty text.
  if (fields.size() == 3 && payload.back() == '|')
    fields.emplace_back();
  // Example: "7|t|0" has three fields and no trailing "|", so it throws.
  if (fields.size() < 4)
    throw std::invalid_argument("answer must be questionId|accept|number|text[|path...]");
  QuestionReply reply;
  reply.id = parseUInt32(fields[0]);
  // Example: "7|k|0|" gives accept true, keepOpen true, number 0 and an empty text. Any value
  // other than t, k or f, an empty one included, throws.
  if (fields[1] == "t" || fields[1] == "k")
    reply.answer.accept = true;
  else if (fields[1] != "f")
    throw std::invalid_argument("accept must be t, k or f: " + fields[1]);
  reply.keepOpen = fields[1] == "k";
  reply.answer.number = parseInt(fields[2]);
  reply.answer.text = fields.size() > 3 ? percentDecode(fields[3]) : std::string();
  // Paths start at the fifth field; the error's number i - 3 counts them from 1.
  for (size_t i = 4; i < fields.size(); ++i) {
    reply.answer.paths.push_back(percentDecode(fields[i]));
    // A path ends at its first NUL for the system: the file would land elsewhere than named.
    if (reply.answer.paths.back().find('\0') != std::string::npos)
      throw std::invalid_argument("path " + std::to_string(i - 3) + " holds a NUL character");
  }
  return reply;
}

void registerPageCommands(MessageChannel& channel,
                          const std::string& id,
                          CefRefPtr<BrowserClient> client,
                          std::shared_ptr<RemoteBrowserEvents> events) {
  // Each handler holds its own reference to the client; these three ignore their payload.
  channel.registerHandler("browser_go-back_" + id,
                          [client](const std::string&, std::string&) { client->goBack(); });
  channel.registerHandler("browser_go-forward_" + id,
                          [client](const std::string&, std::string&) { client->goForward(); });
  channel.registerHandler("browser_stop-load_" + id,
                          [client](const std::string&, std::string&) { client->stopLoad(); });
  channel.registerHandler("browser_execute-js_" + id,
                          [client](const std::string& payload, std::string&) {
                            // Every field is read before the client is called.
                            const std::vector<std::string> fields = splitString(payload, '|');
                            const std::string code =
                                fields.empty() ? std::string() : percentDecode(fields[0]);
                            const std::string url =
                                fields.size() > 1 ? percentDecode(fields[1]) : std::string();
                            const int line = fields.size() > 2 ? parseInt(fields[2]) : 0;
                            client->executeJavaScript(CefString(code), CefString(url), line);
                          });
  channel.registerHandler("browser_answer_" + id,
                          [client](const std::string& payload, std::string&) {
                            const QuestionReply reply = parseQuestionAnswer(payload);
                            // Only kUnknown, an id this browser never asked, is turned into an
                            // error; every other outcome returns normally.
                            if (client->questions().answer(reply.id, reply.answer,
                                                           reply.keepOpen) ==
                                AnswerOutcome::kUnknown) {
                              throw std::invalid_argument("no question " +
                                                          std::to_string(reply.id) +
                                                          " was asked by this browser");
                            }
                          });
  // The handler holds a share of the sink, so the sink outlives the UI-thread events only for as
  // long as the handler stays registered.
  channel.registerHandler(
      "browser_subscribe_" + id,
      [events](const std::string& payload, std::string&) { events->subscribe(payload); });
}

void unregisterPageCommands(MessageChannel& channel, const std::string& id) {
  // Each prefix is joined with the browser id, matching the names registerPageCommands built.
  for (const char* prefix : kPageCommandPrefixes)
    channel.unregisterHandler(prefix + id);
}

}  // namespace tavrel
