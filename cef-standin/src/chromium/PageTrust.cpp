// The questions of trust of a chromium page: permissions, logins and certificate errors, each put
// to the browser's client before Chromium decides.
//
// Permissions. Every Chromium starts with geolocation, notifications, camera, microphone and
// clipboard read denied for all origins (Browser.setPermission without an origin), so nothing is
// granted that the client did not grant. A script in the main world of every document (DevTools
// has no domain that asks before a permission is decided) wraps the page's entry points:
// navigator.geolocation.getCurrentPosition/watchPosition, Notification.requestPermission,
// navigator.mediaDevices.getUserMedia and navigator.clipboard.read/readText. Each call first asks
// through a binding the script takes out of the page's reach; the engine puts the question to the
// host for the origin of the page's committed main-frame URL (never an origin the page names),
// sets Chromium's permission for that origin to the answer (granted, or denied; a dismissal
// changes nothing) and only then lets the script call the original, which Chromium now answers.
// A media request refused is rejected by the script itself with NotAllowedError (this headless
// Chromium has no capture devices, so a granted one ends in Chromium's NotSupportedError).
//
// Logins. Fetch.enable (PageResources.cpp, the page's one Fetch owner) intercepts document
// requests with handleAuthRequests; Fetch.authRequired goes to the host, whose credentials go
// back with Fetch.continueWithAuth (ProvideCredentials) and a cancel as CancelAuth, which shows
// the server's refusal. Credentials are never logged.
//
// Certificates. Security.setOverrideCertificateErrors makes Chromium ask before it refuses a
// certificate: Security.certificateError goes to the host and is answered with
// Security.handleCertificateError (continue or cancel; Chromium then aborts the request, and the
// load's failure is reported with the certificate's error code instead of ERR_ABORTED).
// Chromium remembers a certificate allowed for a host for the rest of the session. The event
// carries no certificate, so the host hears the error with an empty certificate.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "chromium/NetErrors.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

const char kPermissionBinding[] = "__tavrelPermission";

namespace {

// Chromium's permission names and CEF's prompt types for them.
struct PromptName {
  const char* name;
  uint32_t type;
};
constexpr PromptName kPromptNames[] = {
    {"geolocation", CEF_PERMISSION_TYPE_GEOLOCATION},
    {"notifications", CEF_PERMISSION_TYPE_NOTIFICATIONS},
    {"clipboard-read", CEF_PERMISSION_TYPE_CLIPBOARD},
};

const std::string& permissionScript() {
  static const std::string script = std::string(R"JS((() => {
  if (Object.prototype.hasOwnProperty.call(window, '__tavrelPermissionAnswer')) return;
  const bindingName = ')JS") + kPermissionBinding + R"JS(';
  let binding = null;
  const take = () => {
    if (!binding && typeof globalThis[bindingName] === 'function') {
      binding = globalThis[bindingName];
      try { delete globalThis[bindingName]; } catch (e) {}
    }
    return binding;
  };
  take();
  const waiting = new Map();
  let next = 0;
  // Without the binding nobody can be asked: refused.
  const ask = (question) => new Promise((resolve) => {
    const send = take();
    if (!send) { resolve(false); return; }
    const id = ++next;
    waiting.set(id, resolve);
    send(JSON.stringify(Object.assign({id}, question)));
  });
  Object.defineProperty(window, '__tavrelPermissionAnswer', {
    value: (id, granted) => {
      const resolve = waiting.get(id);
      if (!resolve) return;
      waiting.delete(id);
      resolve(!!granted);
    },
    writable: false, configurable: false, enumerable: false});
  const geo = navigator.geolocation;
  if (geo) {
    const current = geo.getCurrentPosition.bind(geo);
    const watch = geo.watchPosition.bind(geo);
    const clear = geo.clearWatch.bind(geo);
    const watches = new Map();
    let nextWatch = 0;
    geo.getCurrentPosition = function(success, failure, options) {
      ask({names: ['geolocation']}).then(() => current(success, failure, options));
    };
    geo.watchPosition = function(success, failure, options) {
      const id = ++nextWatch;
      watches.set(id, null);
      ask({names: ['geolocation']}).then(() => {
        if (watches.has(id)) watches.set(id, watch(success, failure, options));
      });
      return id;
    };
    geo.clearWatch = function(id) {
      const real = watches.get(id);
      watches.delete(id);
      if (real !== null && real !== undefined) clear(real);
    };
  }
  if (typeof Notification === 'function' && Notification.requestPermission) {
    const request = Notification.requestPermission.bind(Notification);
    Notification.requestPermission = function(callback) {
      return ask({names: ['notifications']}).then(() => request(callback));
    };
  }
  const media = navigator.mediaDevices;
  if (media && media.getUserMedia) {
    const getUserMedia = media.getUserMedia.bind(media);
    media.getUserMedia = function(constraints) {
      const c = constraints || {};
      const bits = (c.audio ? 1 : 0) | (c.video ? 2 : 0);
      if (!bits) return getUserMedia(constraints);
      return ask({media: bits}).then((granted) => granted ? getUserMedia(constraints)
          : Promise.reject(new DOMException('Permission denied', 'NotAllowedError')));
    };
  }
  const clipboard = navigator.clipboard;
  if (clipboard) {
    for (const name of ['read', 'readText']) {
      if (typeof clipboard[name] !== 'function') continue;
      const original = clipboard[name].bind(clipboard);
      clipboard[name] = function() {
        return ask({names: ['clipboard-read']}).then(() => original());
      };
    }
  }
})();)JS";
  return script;
}

void logged(const json&, const std::string& error) {
  if (!error.empty())
    LOG(WARNING) << "chromium engine: questions of trust: " << error;
}

}  // namespace

void ChromiumPage::installTrust(
    const std::function<void(const char*, const nlohmann::json&)>& send) {
  // Browser-wide defaults: nothing the client did not grant.
  for (const char* name : {"geolocation", "notifications", "camera", "microphone",
                           "clipboard-read"}) {
    context->connection->send("Browser.setPermission",
                              {{"permission", {{"name", name}}}, {"setting", "denied"}},
                              std::string(), logged);
  }
  // kTrustSetupCommands of them, counted by attached(): the first document must have them.
  send("Security.enable", json::object());
  send("Security.setOverrideCertificateErrors", {{"override", true}});
  send("Runtime.addBinding", {{"name", std::string(kPermissionBinding)}});
  send("Page.addScriptToEvaluateOnNewDocument", {{"source", permissionScript()}});
}

void ChromiumPage::permissionBindingCalled(const json& params) {
  if (closed || !host)
    return;
  const int contextId = intField(params, "executionContextId", 0);
  json message = json::parse(stringField(params, "payload"), nullptr, false);
  if (!message.is_object())
    return;
  const int requestId = intField(message, "id", 0);
  const std::string origin = originOf(url);
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  // Sets Chromium's permissions `names` for the origin (granted or denied), then lets the page's
  // call go on (`granted` tells the script whether to call the original at all).
  auto finish = [weak, current, contextId, requestId, origin](std::vector<std::string> names,
                                                               const char* setting, bool granted) {
    auto page = weak.lock();
    if (!page || page->closed || page->generation != current)
      return;
    const std::string expression = "__tavrelPermissionAnswer(" + std::to_string(requestId) +
                                   ", " + (granted ? "true" : "false") + ")";
    auto answerPage = [weak, current, contextId, expression] {
      auto p = weak.lock();
      if (!p || p->closed || p->generation != current)
        return;
      p->sendOnSession("Runtime.evaluate",
                       {{"expression", expression}, {"contextId", contextId}},
                       [](const json&, const std::string& error) {
                         if (!error.empty())
                           VLOG(1) << "chromium engine: permission answer dropped: " << error;
                       });
    };
    if (!setting || names.empty()) {
      answerPage();
      return;
    }
    auto left = std::make_shared<size_t>(names.size());
    for (const std::string& name : names) {
      page->context->connection->send(
          "Browser.setPermission",
          {{"permission", {{"name", name}}}, {"setting", setting}, {"origin", origin}},
          std::string(), [left, answerPage](const json&, const std::string& error) {
            if (!error.empty())
              LOG(WARNING) << "chromium engine: setting a permission: " << error;
            postUiTask([left, answerPage] {
              if (--*left == 0)
                answerPage();
            });
          });
    }
  };
  if (message.contains("media")) {
    const uint32_t bits = static_cast<uint32_t>(intField(message, "media", 0)) &
                          (CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE |
                           CEF_MEDIA_PERMISSION_DEVICE_VIDEO_CAPTURE);
    host->mediaAccessRequested(origin, bits, [finish, bits](uint32_t allowed) {
      std::vector<std::string> granted, denied;
      (allowed & CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE ? granted : denied)
          .push_back("microphone");
      (allowed & CEF_MEDIA_PERMISSION_DEVICE_VIDEO_CAPTURE ? granted : denied).push_back("camera");
      const bool all = (allowed & bits) == bits;
      finish(all ? granted : denied, all ? "granted" : "denied", all);
    });
    return;
  }
  uint32_t types = 0;
  std::vector<std::string> names;
  if (message.contains("names") && message["names"].is_array()) {
    for (const json& name : message["names"]) {
      for (const PromptName& known : kPromptNames) {
        if (name.is_string() && name.get<std::string>() == known.name) {
          types |= known.type;
          names.push_back(known.name);
        }
      }
    }
  }
  if (names.empty()) {
    finish({}, nullptr, false);
    return;
  }
  host->permissionPrompt(nextPermissionPromptId(), origin, types,
                         [finish, names](cef_permission_request_result_t result) {
                           if (result == CEF_PERMISSION_RESULT_ACCEPT)
                             finish(names, "granted", true);
                           else if (result == CEF_PERMISSION_RESULT_DENY)
                             finish(names, "denied", false);
                           else if (result == CEF_PERMISSION_RESULT_DISMISS)
                             finish({}, nullptr, false);
                           // Ignored (the page moved on): nobody waits any more.
                         });
}

void ChromiumPage::authRequired(const json& params) {
  const std::string requestId = stringField(params, "requestId");
  const json challenge = params.value("authChallenge", json::object());
  const json request = params.value("request", json::object());
  if (!host) {
    sendOnSession("Fetch.continueWithAuth",
                  {{"requestId", requestId},
                   {"authChallengeResponse", {{"response", "CancelAuth"}}}});
    return;
  }
  AuthChallenge asked;
  asked.originUrl = stringField(request, "url");
  asked.isProxy = stringField(challenge, "source") == "Proxy";
  asked.realm = stringField(challenge, "realm");
  asked.scheme = stringField(challenge, "scheme");
  // "scheme://host[:port]"; the scheme's default port when it has none.
  const std::string origin = stringField(challenge, "origin");
  const size_t hostStart = origin.find("://");
  std::string hostPort = hostStart == std::string::npos ? origin : origin.substr(hostStart + 3);
  asked.port = origin.compare(0, 6, "https:") == 0 ? 443 : 80;
  const size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos && hostPort.find(']', colon) == std::string::npos) {
    asked.port = std::atoi(hostPort.c_str() + colon + 1);
    hostPort.resize(colon);
  }
  asked.host = hostPort;
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  host->authRequested(asked, [weak, current, requestId](bool proceed, const std::string& user,
                                                        const std::string& password) {
    auto page = weak.lock();
    if (!page || page->closed || page->generation != current)
      return;
    json response = proceed ? json{{"response", "ProvideCredentials"},
                                   {"username", user},
                                   {"password", password}}
                            : json{{"response", "CancelAuth"}};
    page->sendOnSession("Fetch.continueWithAuth",
                        {{"requestId", requestId}, {"authChallengeResponse", response}},
                        [](const json&, const std::string& error) {
                          if (!error.empty())
                            VLOG(1) << "chromium engine: login answer dropped: " << error;
                        });
  });
}

void ChromiumPage::certificateError(const json& params) {
  const int eventId = intField(params, "eventId", 0);
  const std::string requestUrl = stringField(params, "requestURL");
  const cef_errorcode_t code = netErrorCode(stringField(params, "errorType"));
  if (!host) {
    sendOnSession("Security.handleCertificateError", {{"eventId", eventId}, {"action", "cancel"}});
    return;
  }
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  const std::string errorName = "net::" + stringField(params, "errorType");
  host->certificateError(code, requestUrl, CertificateFacts(),
                         [weak, current, eventId, requestUrl, errorName](bool allow) {
                           auto page = weak.lock();
                           if (!page || page->closed || page->generation != current)
                             return;
                           if (!allow) {
                             if (page->refusedCertificates.size() >= 64)
                               page->refusedCertificates.clear();
                             page->refusedCertificates[requestUrl] = errorName;
                           }
                           page->sendOnSession(
                               "Security.handleCertificateError",
                               {{"eventId", eventId}, {"action", allow ? "continue" : "cancel"}},
                               logged);
                         });
}

}  // namespace cefstandin
