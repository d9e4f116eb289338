#include "MessageChannel.h"

#include <algorithm>
#include <cctype>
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
  // The standard conversion accepts a sign and negates in the unsigned type, so "-4294967295"
  // would read as 1: a sign is refused before converting.
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
    ++first;
  if (first < text.size() && text[first] == '-')
    throw std::out_of_range("stoul argument out of range");
  if (first < text.size() && text[first] == '+')
    throw std::invalid_argument("invalid stoul argument");
  unsigned long long value;
  try {
    value = std::stoull(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stoul argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoul argument out of range");
  }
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

MessageChannel::MessageChannel(std::istream& input,
                               std::ostream& output,
                               std::ostream& diagnostics,
                               size_t maxLineBytes)
    : input(&input), output(&output), diagnostics(&diagnostics), maxLineBytes(maxLineBytes) {}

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
  std::string id;
  return send(command, payload, id);
}

std::future<std::string> MessageChannel::send(const std::string& command,
                                              const std::string& payload,
                                              std::string& id) {
  id = std::to_string(nextRequestId.fetch_add(1));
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

std::string MessageChannel::requestWithin(const std::string& command,
                                          const std::string& payload,
                                          std::chrono::milliseconds limit) {
  std::string id;
  std::future<std::string> answer = send(command, payload, id);
  if (answer.wait_for(limit) != std::future_status::ready) {
    std::lock_guard<std::mutex> lock(pendingLock);
    // Answered meanwhile after all, or abandoned by a wrapped counter: the future says so.
    if (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      pendingRequests.erase(id);
      throw std::runtime_error("the host did not answer " + command + " within " +
                               std::to_string(limit.count()) + " ms");
    }
  }
  return answer.get();
}

namespace {

// White space skipped before a start character, as formatted input skips it.
bool isLineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// At most the first 80 bytes of `text`, for diagnostics about lines of any length.
std::string clipped(const std::string& text) {
  constexpr size_t kShown = 80;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

}  // namespace

void MessageChannel::readLoop() {
  std::string line;
  for (;;) {
    const LineStatus status = readLine(line);
    if (status == LineStatus::kEnd)
      break;
    if (!dispatchLine(line, status == LineStatus::kTooLong))
      break;
  }
  failPendingRequests();
}

MessageChannel::LineStatus MessageChannel::readLine(std::string& line) {
  line.clear();
  std::istream& in = *input;
  std::streambuf* buffer = in.rdbuf();
  if (!in.good() || buffer == nullptr)
    return LineStatus::kEnd;
  bool readAny = false;
  bool tooLong = false;
  try {
    for (;;) {
      const std::streambuf::int_type c = buffer->sbumpc();
      if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
        in.setstate(std::ios::eofbit);
        break;
      }
      readAny = true;
      const char ch = std::streambuf::traits_type::to_char_type(c);
      if (ch == '\n')
        break;
      // Past the limit (and a carriage return that may end the line) the rest of the line is
      // only skipped, never stored.
      if (line.size() <= maxLineBytes)
        line.push_back(ch);
      else
        tooLong = true;
    }
  } catch (...) {
    // A failing stream ends the input, as a broken stream does.
    in.setstate(std::ios::badbit);
    return LineStatus::kEnd;
  }
  if (!readAny)
    return LineStatus::kEnd;
  if (line.size() > maxLineBytes && line.back() != '\r')
    tooLong = true;
  if (!tooLong)
    return LineStatus::kLine;
  line.resize(std::min(line.size(), maxLineBytes));
  return LineStatus::kTooLong;
}

bool MessageChannel::dispatchLine(std::string& line, bool tooLong) {
  // Hosts on any platform may end lines with CR LF.
  if (!tooLong && !line.empty() && line.back() == '\r')
    line.pop_back();
  size_t start = 0;
  while (start < line.size() && isLineSpace(line[start]))
    ++start;
  if (start == line.size())
    return true;
  const char kind = line[start];
  if (kind != ':' && kind != '>') {
    *diagnostics << "received unexpected start character on input: " << kind << std::endl;
    return true;
  }
  size_t idStart = start + 1;
  const bool isError = kind == '>' && idStart < line.size() && line[idStart] == '!';
  if (isError)
    ++idStart;
  const size_t idEnd = line.find('|', idStart);
  const std::string id =
      line.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart);

  if (tooLong) {
    const std::string limit = std::to_string(maxLineBytes);
    *diagnostics << "received line longer than " << limit << " bytes, discarded: " << clipped(line)
                 << std::endl;
    // Without a complete id nobody can be told.
    if (idEnd == std::string::npos)
      return true;
    const std::string message = "line longer than " + limit + " bytes refused";
    if (kind == ':')
      writeLine(">!" + id + "|" + message);
    else
      handleResponse(id, true, message);
    return true;
  }

  if (idEnd == std::string::npos) {
    *diagnostics << "received malformed line (no \"|\" after the id): " << clipped(line)
                 << std::endl;
    const std::string message = "malformed line: no \"|\" after the id";
    if (kind == ':') {
      if (!id.empty())
        writeLine(">!" + id + "|" + message);
    } else {
      // The request it answers would otherwise wait for ever.
      handleResponse(id, true, message);
    }
    return true;
  }

  if (kind == '>') {
    handleResponse(id, isError, line.substr(idEnd + 1));
    return true;
  }
  // A request without a payload field ("id|command") runs with an empty payload.
  const size_t commandEnd = line.find('|', idEnd + 1);
  const std::string command = line.substr(
      idEnd + 1, commandEnd == std::string::npos ? std::string::npos : commandEnd - idEnd - 1);
  if (command == "exit")
    return false;
  handleRequest(id, command,
                commandEnd == std::string::npos ? std::string() : line.substr(commandEnd + 1));
  return true;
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
    // Also a payload number outside its type: hosts rely on that answer being the unknown
    // command's.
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
  // Nothing the program writes may end a line early: a host would read the rest as a message of
  // its own. Error texts can carry the host's text, so line breaks become spaces.
  const bool clean = line.find_first_of("\r\n") == std::string::npos;
  std::string cleaned;
  if (!clean) {
    cleaned = line;
    for (char& c : cleaned)
      if (c == '\r' || c == '\n')
        c = ' ';
  }
  const std::string& text = clean ? line : cleaned;
  std::lock_guard<std::recursive_mutex> lock(writeLock);
  std::ostream& out = *output;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
  out.flush();
}

}  // namespace tavrel
