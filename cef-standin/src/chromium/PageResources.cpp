// Requests of the application's schemes on the chromium engine: Fetch.enable with the registered
// patterns, each Fetch.requestPaused answered by the scheme handler on a resource thread (as CEF
// calls resource handlers off the UI thread) and fulfilled with Fetch.fulfillRequest. DevTools
// takes a fulfilled body in one message, so this engine gathers each body before it hands it to
// Chromium: the handler is still read in pieces, but a body exists whole here once (base64 on the
// pipe). Requests of other URLs are continued untouched. Document requests are intercepted on
// every page (so logins reach the client, PageTrust.cpp); other requests only for registered
// schemes.
#include <nlohmann/json.hpp>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/FrameDecoding.h"
#include "LogText.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"
#include "include/cef_request.h"
#include "resource/ResourceLoads.h"

namespace cefstandin {

using nlohmann::json;

namespace {

std::string base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                       (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
            kAlphabet[v & 63]};
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// What a load gathered on its thread, for the UI task that fulfils the request.
struct Gathered {
  resources::Head head;
  std::string body;
};

}  // namespace

void ChromiumPage::updateInterception() {
  // Generation 0 is never a registry's: a new session always enables Fetch once.
  const uint64_t current = resources::registryGeneration() + 1;
  if (current == interceptedGeneration || sessionId.empty())
    return;
  interceptedGeneration = current;
  // Every document request pauses once, so that a server's or proxy's login request reaches the
  // client (Fetch.authRequired, PageTrust.cpp); requests that are not the application's continue.
  json patterns = json::array({{{"urlPattern", "*"}, {"resourceType", "Document"},
                                {"requestStage", "Request"}}});
  for (const auto& pattern : resources::registeredPatterns()) {
    const std::string host = pattern.second.empty() ? std::string("*") : pattern.second;
    patterns.push_back(
        {{"urlPattern", pattern.first + "://" + host + "/*"}, {"requestStage", "Request"}});
  }
  auto logged = [](const json&, const std::string& error) {
    if (!error.empty())
      LOG(WARNING) << "chromium engine: request interception: " << error;
  };
  context->connection->send("Fetch.enable",
                            {{"patterns", patterns}, {"handleAuthRequests", true}}, sessionId,
                            logged);
}

void ChromiumPage::requestPaused(const json& params) {
  const std::string requestId = stringField(params, "requestId");
  const json request = params.contains("request") ? params["request"] : json::object();
  const std::string requestUrl = stringField(request, "url");
  std::string scheme;
  CefRefPtr<CefSchemeHandlerFactory> factory = resources::factoryFor(requestUrl, scheme);
  if (!factory || !host) {
    sendOnSession("Fetch.continueRequest", {{"requestId", requestId}});
    return;
  }
  CefRefPtr<CefRequest> cefRequest = CefRequest::Create();
  cefRequest->SetURL(CefString(requestUrl));
  cefRequest->SetMethod(CefString(stringField(request, "method")));
  CefRequest::HeaderMap headers;
  if (request.contains("headers") && request["headers"].is_object()) {
    for (const auto& header : request["headers"].items()) {
      if (header.value().is_string())
        headers.emplace(CefString(header.key()), CefString(header.value().get<std::string>()));
    }
  }
  cefRequest->SetHeaderMap(headers);
  std::string body;
  if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
    for (const auto& entry : request["postDataEntries"]) {
      std::vector<uint8_t> bytes;
      if (decodeBase64(stringField(entry, "bytes"), bytes))
        body.append(bytes.begin(), bytes.end());
    }
  } else {
    body = stringField(request, "postData");
  }
  if (!body.empty()) {
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToBytes(body.size(), body.data());
    CefRefPtr<CefPostData> post = CefPostData::Create();
    post->AddElement(element);
    cefRequest->SetPostData(post);
  }

  auto gathered = std::make_shared<Gathered>();
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  resources::LoadSink sink;
  sink.head = [gathered](const resources::Head& head) { gathered->head = head; };
  sink.data = [gathered](const char* data, size_t size) {
    gathered->body.append(data, size);
    return true;
  };
  sink.end = [weak, current, requestId, gathered](cef_errorcode_t error) {
    postUiTask([weak, current, requestId, gathered, error] {
      auto page = weak.lock();
      if (!page || page->closed || page->generation != current)
        return;
      page->resourceLoads.erase(requestId);
      if (error != ERR_NONE) {
        page->sendOnSession("Fetch.failRequest",
                            {{"requestId", requestId},
                             {"errorReason", error == ERR_ABORTED ? "Aborted" : "Failed"}});
        return;
      }
      const resources::Head& head = gathered->head;
      json headers = json::array();
      bool typed = false;
      for (const auto& header : head.headers) {
        typed = typed || header.first == "Content-Type" || header.first == "content-type";
        headers.push_back({{"name", header.first}, {"value", header.second}});
      }
      if (!typed && !head.mimeType.empty())
        headers.push_back({{"name", "Content-Type"}, {"value", head.mimeType}});
      json fulfil = {{"requestId", requestId},
                     {"responseCode", head.status},
                     {"responseHeaders", headers},
                     {"body", base64(gathered->body)}};
      if (!head.statusText.empty())
        fulfil["responsePhrase"] = head.statusText;
      gathered->body.clear();
      gathered->body.shrink_to_fit();
      // Chromium refuses a response it cannot represent (a header name with a space, a value
      // with a NUL or line break); the request then still waits, so it fails instead.
      page->sendOnSession(
          "Fetch.fulfillRequest", fulfil,
          [weak, requestId](const json&, const std::string& refusal) {
            if (refusal.empty() || refusal == "disconnected")
              return;
            LOG(WARNING) << "chromium engine: served response refused: " << logText(refusal)
                         << "; the request fails";
            postUiTask([weak, requestId] {
              if (auto page = weak.lock(); page && !page->closed)
                page->sendOnSession("Fetch.failRequest",
                                    {{"requestId", requestId}, {"errorReason", "Failed"}});
            });
          });
    });
  };
  resourceLoads[requestId] = resources::ResourceLoad::start(factory, scheme, host->cefBrowser(),
                                                            host->cefMainFrame(), cefRequest, sink);
}

void ChromiumPage::cancelResourceLoads() {
  for (auto& load : resourceLoads)
    load.second->cancel();
  resourceLoads.clear();
}

}  // namespace cefstandin
