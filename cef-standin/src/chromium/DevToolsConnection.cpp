#include "chromium/DevToolsConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

DevToolsConnection::DevToolsConnection(int fd,
                                       std::function<void()> onDisconnect,
                                       size_t maxMessageBytes)
    : fd(fd), maxMessageBytes(maxMessageBytes), onDisconnect(std::move(onDisconnect)) {}

DevToolsConnection::~DevToolsConnection() {
  close();
  if (reader.joinable()) {
    // Only when the last reference went away on the reader thread itself.
    reader.detach();
  }
  ::close(fd);
}

void DevToolsConnection::start() {
  reader = std::thread([this] { readLoop(); });
}

int DevToolsConnection::send(const std::string& method,
                             const json& params,
                             const std::string& sessionId,
                             ResultCallback callback) {
  int id;
  bool registered = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    id = nextId++;
    if (isOpen && !peerGone && callback) {
      pending.emplace(id, callback);
      registered = true;
    }
  }
  json message = {
      {"id", id}, {"method", method}, {"params", params.is_null() ? json::object() : params}};
  if (!sessionId.empty()) {
    message["sessionId"] = sessionId;
  }
  // Text from pages and hosts may hold invalid UTF-8; replace it rather than fail the command.
  std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  text.push_back('\0');
  if (registered && writeAll(text)) {
    return id;
  }
  if (!registered && callback) {
    callback(json::object(), "disconnected");
    return id;
  }
  if (!callback) {
    writeAll(text);
    return id;
  }
  ResultCallback failed;
  {
    // The write failed; the reader or close() may have failed the command already.
    std::lock_guard<std::mutex> guard(lock);
    auto it = pending.find(id);
    if (it != pending.end()) {
      failed = std::move(it->second);
      pending.erase(it);
    }
  }
  if (failed) {
    failed(json::object(), "disconnected");
  }
  return id;
}

json DevToolsConnection::call(const std::string& method,
                              const json& params,
                              const std::string& sessionId,
                              std::chrono::milliseconds timeout) {
  auto promise = std::make_shared<std::promise<std::pair<json, std::string>>>();
  auto future = promise->get_future();
  send(method, params, sessionId, [promise](const json& result, const std::string& error) {
    promise->set_value({result, error});
  });
  if (future.wait_for(timeout) != std::future_status::ready) {
    throw std::runtime_error(method + ": no answer within " + std::to_string(timeout.count()) +
                             " ms");
  }
  auto answer = future.get();
  if (!answer.second.empty()) {
    throw std::runtime_error(method + ": " + answer.second);
  }
  return answer.first;
}

void DevToolsConnection::setEventHandler(const std::string& sessionId, EventHandler handler) {
  EventHandler replaced;
  std::lock_guard<std::mutex> guard(lock);
  if (!isOpen) {
    return;  // closed: nothing will be routed again, and nothing may be kept
  }
  auto it = handlers.find(sessionId);
  if (it != handlers.end()) {
    replaced = std::move(it->second);
    handlers.erase(it);
  }
  if (handler) {
    handlers.emplace(sessionId, std::move(handler));
  }
}

void DevToolsConnection::close() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!isOpen) {
      return;
    }
    isOpen = false;
  }
  ::shutdown(fd, SHUT_RDWR);
  if (reader.joinable() && reader.get_id() != std::this_thread::get_id()) {
    reader.join();
  }
  failPending();
  // Handlers may hold references to this connection (a page's route sends its frame
  // acknowledgements through it): kept here they would keep it, its socket and everything they
  // hold alive for good. Dropped outside the lock, as their destructors may take locks of their own.
  std::map<std::string, EventHandler> dropped;
  {
    std::lock_guard<std::mutex> guard(lock);
    dropped.swap(handlers);
  }
}

bool DevToolsConnection::waitForDisconnect(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock);
  return disconnectedSignal.wait_for(guard, timeout, [this] { return peerGone; });
}

bool DevToolsConnection::isConnected() const {
  std::lock_guard<std::mutex> guard(lock);
  return isOpen && !peerGone;
}

bool DevToolsConnection::writeAll(const std::string& message) {
  std::lock_guard<std::mutex> guard(writeLock);
  const char* data = message.data();
  size_t left = message.size();
  while (left > 0) {
    // MSG_NOSIGNAL: a peer that died must not raise SIGPIPE in the host process.
    ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void DevToolsConnection::readLoop() {
  std::vector<char> chunk(size_t{1} << 20);
  std::string buffer;
  bool skipping = false;  // dropping the rest of an oversized message
  for (;;) {
    ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n < 0) {
        LOG(ERROR) << "DevTools pipe: read failed: " << std::strerror(errno);
      }
      break;
    }
    const char* begin = chunk.data();
    const char* end = begin + n;
    while (begin < end) {
      const char* terminator = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
      if (skipping) {
        if (!terminator) {
          begin = end;
          break;
        }
        skipping = false;
        begin = terminator + 1;
        continue;
      }
      if (!terminator) {
        buffer.append(begin, end);
        begin = end;
        if (buffer.size() > maxMessageBytes) {
          LOG(ERROR) << "DevTools pipe: message longer than " << maxMessageBytes
                     << " bytes skipped";
          buffer.clear();
          buffer.shrink_to_fit();
          skipping = true;
        }
        break;
      }
      if (buffer.empty()) {
        handleMessage(begin, terminator - begin);
      } else {
        buffer.append(begin, terminator);
        handleMessage(buffer.data(), buffer.size());
        buffer.clear();
      }
      begin = terminator + 1;
    }
  }
  disconnected();
}

namespace {

// Messages at least this long are checked for a large "data" string (a screencast frame).
constexpr size_t kLargeMessage = 16 * 1024;

// Parses a message whose bulk is one base64 string, "data" of its "params" (screencast frames) or
// "screenshotData" of its "result" (begin-frame screenshots), without running the JSON lexer over
// that string, which costs ~15 ms per MB: the string (base64, so free of escapes) is cut out, the
// rest parsed, and the string put back. A discarded value when the message does not have that
// shape.
json parseWithLargeData(const char* data, size_t size) {
  struct Field {
    const char* quotedKey;  // as it appears in the message, with the opening quote of the value
    const char* holder;
    const char* key;
  };
  static const Field kFields[] = {{"\"data\":\"", "params", "data"},
                                  {"\"screenshotData\":\"", "result", "screenshotData"}};
  for (const Field& field : kFields) {
    const size_t keyLength = std::strlen(field.quotedKey);
    const char* key = static_cast<const char*>(::memmem(data, size, field.quotedKey, keyLength));
    if (!key)
      continue;
    const char* begin = key + keyLength;
    const char* end = static_cast<const char*>(std::memchr(begin, '"', data + size - begin));
    if (!end || end - begin < static_cast<ptrdiff_t>(kLargeMessage) ||
        std::memchr(begin, '\\', end - begin)) {
      return json(json::value_t::discarded);
    }
    std::string rest;
    rest.reserve(size - (end - begin));
    rest.append(data, begin);
    rest.append(end, data + size);
    json message = json::parse(rest, nullptr, false);
    if (message.is_discarded() || !message.is_object())
      return json(json::value_t::discarded);
    auto object = message.find(field.holder);
    if (object != message.end() && object->is_object()) {
      auto value = object->find(field.key);
      if (value != object->end() && value->is_string() &&
          value->get_ref<const std::string&>().empty()) {
        *value = std::string(begin, end);
        return message;
      }
    }
    return json(json::value_t::discarded);
  }
  return json(json::value_t::discarded);
}

}  // namespace

void DevToolsConnection::handleMessage(const char* data, size_t size) {
  if (size == 0) {
    return;
  }
  json message;
  if (size >= kLargeMessage) {
    message = parseWithLargeData(data, size);
  }
  if (message.is_discarded() || message.is_null()) {
    message = json::parse(data, data + size, nullptr, false);
  }
  if (message.is_discarded()) {
    // Half a surrogate pair in a page's text (its title, a script's string) costs that character,
    // not the whole event.
    std::string repaired(data, size);
    if (replaceLoneSurrogateEscapes(repaired)) {
      message = json::parse(repaired, nullptr, false);
    }
  }
  if (message.is_discarded() || !message.is_object()) {
    LOG(WARNING) << "DevTools pipe: malformed message skipped: "
                 << std::string(data, std::min<size_t>(size, 120));
    return;
  }
  try {
    auto id = message.find("id");
    if (id != message.end()) {
      if (!id->is_number_integer()) {
        LOG(WARNING) << "DevTools pipe: response with a bad id skipped";
        return;
      }
      ResultCallback callback;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto it = pending.find(id->get<int>());
        if (it == pending.end()) {
          return;  // nobody waits for this answer
        }
        callback = std::move(it->second);
        pending.erase(it);
      }
      auto error = message.find("error");
      if (error != message.end()) {
        std::string text = "error";
        if (error->is_object() && error->contains("message") && (*error)["message"].is_string()) {
          text = (*error)["message"].get<std::string>();
        }
        // The error dictionary goes along for callers that hand it on whole.
        callback(error->is_object() ? *error : json::object(), text);
      } else {
        auto result = message.find("result");
        callback(result != message.end() && result->is_object() ? *result : json::object(), "");
      }
      return;
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
      LOG(WARNING) << "DevTools pipe: message without id or method skipped";
      return;
    }
    std::string sessionId;
    auto session = message.find("sessionId");
    if (session != message.end() && session->is_string()) {
      sessionId = session->get<std::string>();
    }
    EventHandler handler;
    {
      std::lock_guard<std::mutex> guard(lock);
      auto it = handlers.find(sessionId);
      if (it == handlers.end()) {
        return;
      }
      handler = it->second;
    }
    auto params = message.find("params");
    static const json kEmpty = json::object();
    handler(method->get<std::string>(),
            params != message.end() && params->is_object() ? *params : kEmpty);
  } catch (const std::exception& e) {
    // A message of an unexpected shape must not end the reader: report it and go on.
    LOG(ERROR) << "DevTools pipe: message handling failed: " << e.what();
  }
}

void DevToolsConnection::disconnected() {
  failPending();
  if (onDisconnect) {
    onDisconnect();
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    peerGone = true;
  }
  disconnectedSignal.notify_all();
  // Commands sent while the above ran found the peer still counted as there.
  failPending();
}

void DevToolsConnection::failPending() {
  std::map<int, ResultCallback> failed;
  {
    std::lock_guard<std::mutex> guard(lock);
    failed.swap(pending);
  }
  for (auto& entry : failed) {
    entry.second(json::object(), "disconnected");
  }
}

}  // namespace cefstandin
