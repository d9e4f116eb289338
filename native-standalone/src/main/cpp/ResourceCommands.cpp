#include "ResourceCommands.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "PageCommands.h"
#include "PageText.h"
#include "include/base/cef_logging.h"
#include "include/cef_scheme.h"

namespace tavrel {

namespace {

std::atomic<uint64_t> lastExchange{0};

// How long a resource thread waits for the host's answer to one request: a host that never
// answers fails the load instead of holding a resource thread for ever.
constexpr std::chrono::seconds kHostAnswerLimit{60};

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// One request answered by the host. CEF calls Open, GetResponseHeaders and Read on one resource
// thread at a time, Open first; Cancel may come from another thread, even while Open still waits
// for the host's answer. Whatever the host opened is closed there when the load ends early:
// by Cancel once the answer is in, else by Open itself when the answer came after a Cancel or was
// given up on (a second close of one number is harmless to the host).
class RemoteResourceHandler : public CefResourceHandler {
 public:
  explicit RemoteResourceHandler(MessageChannel& channel)
      : channel(channel), number(std::to_string(++lastExchange)) {}

  bool Open(CefRefPtr<CefRequest> request, bool& handleRequest, CefRefPtr<CefCallback>) override {
    handleRequest = true;
    std::string headers;
    CefRequest::HeaderMap map;
    request->GetHeaderMap(map);
    for (const auto& header : map)
      headers += header.first.ToString() + ": " + header.second.ToString() + "\n";
    std::string body;
    if (CefRefPtr<CefPostData> post = request->GetPostData()) {
      CefPostData::ElementVector elements;
      post->GetElements(elements);
      for (const auto& element : elements) {
        std::string bytes(element->GetBytesCount(), '\0');
        element->GetBytes(bytes.size(), &bytes[0]);
        body += bytes;
      }
    }
    try {
      const std::string answer = channel.requestWithin(
          "resource_open",
          number + "|" + request->GetMethod().ToString() + "|" +
              percentEncode(request->GetURL().ToString()) + "|" + percentEncode(headers) + "|" +
              percentEncode(body),
          kHostAnswerLimit);
      std::vector<std::string> fields = splitString(answer, '|');
      if (fields.size() == 4)
        fields.emplace_back();  // no headers: the empty last field
      if (fields.size() != 5)
        throw std::invalid_argument("resource_open answer must be status|text|type|length|headers");
      status = parseInt(fields[0]);
      statusText = percentDecode(fields[1]);
      mimeType = percentDecode(fields[2]);
      length = std::stoll(fields[3]);
      headerLines = percentDecode(fields[4]);
      opened = true;
      if (finished.load())
        closeAtHost();  // canceled while the host answered
    } catch (const std::exception& e) {
      LOG(WARNING) << "resource " << pageTextForLog(request->GetURL()) << ": " << e.what()
                   << "; the load fails";
      status = 502;
      statusText = "Bad Gateway";
      mimeType = "text/plain";
      length = 0;
      // The host may still make (or have made) a response nobody will read.
      closeAtHost();
    }
    return true;
  }

  void GetResponseHeaders(CefRefPtr<CefResponse> response,
                          int64_t& responseLength,
                          CefString&) override {
    response->SetStatus(status);
    response->SetStatusText(statusText);
    response->SetMimeType(mimeType);
    size_t start = 0;
    while (start < headerLines.size()) {
      size_t end = headerLines.find('\n', start);
      if (end == std::string::npos)
        end = headerLines.size();
      const std::string line = headerLines.substr(start, end - start);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ')
          ++value;
        response->SetHeaderByName(line.substr(0, colon), line.substr(value), true);
      }
      start = end + 1;
    }
    responseLength = length;
  }

  bool Read(void* dataOut,
            int bytesToRead,
            int& bytesRead,
            CefRefPtr<CefResourceReadCallback>) override {
    bytesRead = 0;
    if (!opened || finished)
      return false;
    try {
      const std::string piece = channel.requestWithin(
          "resource_read", number + "|" + std::to_string(bytesToRead), kHostAnswerLimit);
      std::vector<char> bytes;
      if (!decodeBase64Text(piece, bytes) || bytes.size() > static_cast<size_t>(bytesToRead))
        throw std::invalid_argument("resource_read answer is no base64 piece of the size asked");
      if (bytes.empty()) {
        finished = true;
        return false;
      }
      std::memcpy(dataOut, bytes.data(), bytes.size());
      bytesRead = static_cast<int>(bytes.size());
      return true;
    } catch (const std::exception& e) {
      LOG(WARNING) << "resource body failed: " << e.what() << "; the load fails";
      finished = true;
      bytesRead = ERR_FAILED;
      return false;
    }
  }

  void Cancel() override {
    if (finished.exchange(true))
      return;
    if (opened.load())
      closeAtHost();
  }

 private:
  void closeAtHost() {
    try {
      channel.sendRequest("resource_close", number);  // not waited for
    } catch (const std::exception&) {
    }
  }

  MessageChannel& channel;
  const std::string number;
  std::atomic<bool> opened{false};
  std::atomic<bool> finished{false};
  int status = 500;
  std::string statusText;
  std::string mimeType;
  int64_t length = -1;
  std::string headerLines;

  IMPLEMENT_REFCOUNTING(RemoteResourceHandler);
};

class RemoteSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  explicit RemoteSchemeHandlerFactory(MessageChannel& channel) : channel(channel) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>,
                                       CefRefPtr<CefFrame>,
                                       const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new RemoteResourceHandler(channel);
  }

 private:
  MessageChannel& channel;
  IMPLEMENT_REFCOUNTING(RemoteSchemeHandlerFactory);
};

}  // namespace

bool decodeBase64Text(const std::string& text, std::vector<char>& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=')
      break;
    const int v = base64Value(c);
    if (v < 0)
      return false;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return true;
}

void registerResourceCommands(MessageChannel& channel) {
  channel.registerHandler(
      "resource_register", [&channel](const std::string& payload, std::string&) {
        const std::vector<std::string> fields = splitString(payload, '|');
        if (fields.size() != 2 || fields[0].empty())
          throw std::invalid_argument("resource_register must be scheme|domain");
        if (!CefRegisterSchemeHandlerFactory(fields[0], fields[1],
                                             new RemoteSchemeHandlerFactory(channel)))
          throw std::runtime_error("the runtime refused the scheme " + fields[0]);
      });
}

void unregisterResourceCommands(MessageChannel& channel) {
  channel.unregisterHandler("resource_register");
}

}  // namespace tavrel
