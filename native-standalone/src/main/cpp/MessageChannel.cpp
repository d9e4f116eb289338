#include "MessageChannel.h"

#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tavrel {

std::vector<std::string> splitString(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, separator))
    pieces.push_back(piece);
  return pieces;
}

// The standard library's own messages differ between implementations; the host sees these texts in
// error responses, so they are fixed here.
int parseInt(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stoi argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoi argument out of range");
  }
}

uint32_t parseUInt32(const std::string& text) {
  unsigned long long value;
  try {
    value = std::stoull(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stoul argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoul argument out of range");
  }
  // A negative number wraps to a huge value and lands here as well.
  if (value > std::numeric_limits<uint32_t>::max())
    throw std::out_of_range("stoul argument out of range");
  return static_cast<uint32_t>(value);
}

float parseFloat(const std::string& text) {
  try {
    return std::stof(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stof argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stof argument out of range");
  }
}

bool parseFlag(const std::string& text) {
  return text == "t";
}

void requireFields(const std::vector<std::string>& fields, size_t count, const char* what) {
  if (fields.size() < count) {
    throw std::invalid_argument(std::string(what) + ": expected " + std::to_string(count) +
                                " fields, got " + std::to_string(fields.size()));
  }
}

MessageChannel::MessageChannel() : MessageChannel(std::cin, std::cout, std::cerr) {}

MessageChannel::MessageChannel(std::istream& input, std::ostream& output, std::ostream& diagnostics)
    : input(&input), output(&output), diagnostics(&diagnostics) {}

MessageChannel::~MessageChannel() = default;

void MessageChannel::registerHandler(const std::string& command, MessageHandler handler) {
  std::unique_lock<std::shared_timed_mutex> lock(handlersLock);
  handlers[command] = std::move(handler);
}

void MessageChannel::unregisterHandler(const std::string& command) {
  std::unique_lock<std::shared_timed_mutex> lock(handlersLock);
  handlers.erase(command);
}

std::future<std::string> MessageChannel::sendRequest(const std::string& command,
                                                     const std::string& payload) {
  const std::string id = std::to_string(nextRequestId.fetch_add(1));
  std::lock_guard<std::mutex> lock(pendingLock);
  if (readerStopped) {
    std::promise<std::string> failed;
    failed.set_exception(std::make_exception_ptr(
        std::runtime_error("message channel closed: no answer can arrive")));
    return failed.get_future();
  }
  // Replacing an entry (only after the counter wrapped) abandons its promise: a broken promise.
  std::promise<std::string>& promise = pendingRequests[id] = std::promise<std::string>();
  writeLine(":" + id + "|" + command + "|" + payload);
  return promise.get_future();
}

void MessageChannel::readLoop() {
  std::istream& in = *input;
  for (;;) {
    char start;
    if (!(in >> start)) {
      if (in.eof() || in.bad())
        break;
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      continue;
    }
    if (start == ':') {
      // At the end of input the fields not reached stay empty and the request still runs.
      std::string id, command, payload;
      std::getline(in, id, '|') && std::getline(in, command, '|') && std::getline(in, payload);
      if (command == "exit")
        break;
      handleRequest(id, command, payload);
    } else if (start == '>') {
      bool isError = false;
      if (in.peek() == '!') {
        in.get();
        isError = true;
      }
      std::string id, payload;
      std::getline(in, id, '|') && std::getline(in, payload);
      handleResponse(id, isError, payload);
    } else {
      *diagnostics << "received unexpected start character on input: " << start << std::endl;
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
  }
  failPendingRequests();
}

void MessageChannel::handleRequest(const std::string& id,
                                   const std::string& command,
                                   const std::string& payload) {
  // Nothing a handler throws leaves the reader thread; every request gets exactly one answer.
  std::string errorText;
  try {
    MessageHandler handler;
    {
      std::shared_lock<std::shared_timed_mutex> lock(handlersLock);
      handler = handlers.at(command);
    }
    std::string result;
    handler(payload, result);
    writeLine(">" + id + "|" + result);
    return;
  } catch (const std::out_of_range&) {
    *diagnostics << "received unknown command (no handler registered): " << command << std::endl;
    errorText = "no handler registered for command";
  } catch (const std::exception& e) {
    errorText = e.what();
  } catch (...) {
    errorText = "unknown failure";
  }
  writeLine(">!" + id + "|" + errorText);
}

void MessageChannel::handleResponse(const std::string& id,
                                    bool isError,
                                    const std::string& payload) {
  {
    std::lock_guard<std::mutex> lock(pendingLock);
    auto it = pendingRequests.find(id);
    if (it != pendingRequests.end()) {
      if (isError)
        it->second.set_exception(std::make_exception_ptr(std::runtime_error(payload)));
      else
        it->second.set_value(payload);
      pendingRequests.erase(it);
      return;
    }
  }
  *diagnostics << "received response with unknown ID: " << id << std::endl;
}

void MessageChannel::failPendingRequests() {
  std::map<std::string, std::promise<std::string>> abandoned;
  {
    std::lock_guard<std::mutex> lock(pendingLock);
    readerStopped = true;
    abandoned.swap(pendingRequests);
  }
  for (auto& entry : abandoned) {
    entry.second.set_exception(std::make_exception_ptr(
        std::runtime_error("message channel closed: no answer can arrive")));
  }
}

void MessageChannel::writeLine(const std::string& line) {
  std::lock_guard<std::recursive_mutex> lock(writeLock);
  std::ostream& out = *output;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.put('\n');
  out.flush();
}

}  // namespace tavrel
