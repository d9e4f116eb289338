// Questions of trust of a synthetic view (documented in SyntheticEngine.h): permission and media
// scripts, and the certificate and login questions of a load.
#include <string>

#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"
#include "include/base/cef_logging.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Days from 1970-01-01 to the synthetic certificate's validity bounds, as cef_basetime_t.
constexpr int64_t kWindowsToUnixMicros = 11644473600000000LL;
constexpr int64_t kMicrosPerDay = 86400LL * 1000000LL;
constexpr int64_t kValidFromDays = 20089;   // 2025-01-01
constexpr int64_t kValidUntilDays = 23741;  // 2035-01-01

// A decimal number that fits 32 bits without sign; false otherwise.
bool readBits(const std::string& text, uint32_t& bits) {
  // More than 10 digits can never fit 32 bits. A 10-digit value such as 4294967296 is still caught
  // by the check after the loop.
  if (text.empty() || text.size() > 10)
    return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull)
    return false;
  bits = static_cast<uint32_t>(value);
  return true;
}

const char* resultName(cef_permission_request_result_t result) {
  switch (result) {
    case CEF_PERMISSION_RESULT_ACCEPT:
      return "accept";
    case CEF_PERMISSION_RESULT_DENY:
      return "deny";
    case CEF_PERMISSION_RESULT_DISMISS:
      return "dismiss";
    default:
      return "ignore";
  }
}

std::string certErrorName(int code) {
  switch (code) {
    case ERR_CERT_COMMON_NAME_INVALID:
      return "net::ERR_CERT_COMMON_NAME_INVALID";
    case ERR_CERT_DATE_INVALID:
      return "net::ERR_CERT_DATE_INVALID";
    case ERR_CERT_AUTHORITY_INVALID:
      return "net::ERR_CERT_AUTHORITY_INVALID";
    case ERR_CERT_REVOKED:
      return "net::ERR_CERT_REVOKED";
    case ERR_CERT_INVALID:
      return "net::ERR_CERT_INVALID";
    default:
      // Any other code is named by its negation, so code -N becomes "net::ERR_CERT_N".
      return "net::ERR_CERT_" + std::to_string(-code);
  }
}

// "host" and port of `url` ("scheme://host[:port]/..."); the scheme's default port without one.
void hostAndPort(const std::string& url, std::string& hostName, int& port) {
  const std::string origin = originOf(url);
  const size_t schemeEnd = origin.find("://");
  hostName = schemeEnd == std::string::npos ? std::string() : origin.substr(schemeEnd + 3);
  // The default port comes from the url: "https:" gives 443, and every other scheme gives 80.
  port = url.compare(0, 6, "https:") == 0 ? 443 : 80;
  const size_t colon = hostName.rfind(':');
  if (colon != std::string::npos && hostName.find(']', colon) == std::string::npos) {
    try {
      port = std::stoi(hostName.substr(colon + 1));
    } catch (const std::exception&) {
    }
    hostName.resize(colon);
  }
}

}  // namespace

// True for any "permission:" or "media:" script, even a malformed one or one run without a host,
// so the caller does not treat it as another kind of script.
bool ViewCore::runTrustScript(const std::string& code) {
  const bool prompt = code.rfind("permission:", 0) == 0;
  const bool media = code.rfind("media:", 0) == 0;
  if (!prompt && !media)
    return false;
  uint32_t bits = 0;
  if (!readBits(code.substr(prompt ? 11 : 6), bits)) {
    VLOG(1) << "synthetic engine: malformed permission script ignored";
    return true;
  }
  if (!host)
    return true;
  std::weak_ptr<ViewCore> weak = weak_from_this();
  const int document = documentId;
  const std::string origin = originOf(url);
  // An answer for an earlier document, or a closed view, is dropped.
  auto current = [weak, document]() -> std::shared_ptr<ViewCore> {
    std::shared_ptr<ViewCore> core = weak.lock();
    if (!core || !core->attached() || core->documentId != document)
      return nullptr;
    return core;
  };
  if (prompt) {
    host->permissionPrompt(nextPermissionPromptId(), origin, bits,
                           [current, origin](cef_permission_request_result_t result) {
                             if (std::shared_ptr<ViewCore> core = current())
                               core->host->titleChange("permission " + origin + " " +
                                                       resultName(result));
                           });
  } else {
    // The callback reports the allowed bits as a decimal number in the title.
    host->mediaAccessRequested(origin, bits, [current, origin](uint32_t allowed) {
      if (std::shared_ptr<ViewCore> core = current())
        core->host->titleChange("media " + origin + " " + std::to_string(allowed));
    });
  }
  return true;
}

bool ViewCore::loadBehindTrust(cef_transition_type_t transition, const std::string& loadUrl) {
  std::string value;
  // Without a "certerror" parameter, the load goes straight to the login check.
  if (!urlParameter(loadUrl, "certerror", value))
    return askLogin(transition, loadUrl);
  int code = ERR_CERT_AUTHORITY_INVALID;
  try {
    code = std::stoi(value);
  } catch (const std::exception&) {
  }
  // A code that does not parse, or falls outside the range from ERR_CERT_END to
  // ERR_CERT_COMMON_NAME_INVALID, becomes ERR_CERT_AUTHORITY_INVALID.
  if (code > ERR_CERT_COMMON_NAME_INVALID || code < ERR_CERT_END)
    code = ERR_CERT_AUTHORITY_INVALID;
  std::string hostName;
  int port = 0;
  hostAndPort(loadUrl, hostName, port);
  CertificateFacts facts;
  facts.subjectCommonName = hostName;
  facts.issuerCommonName = "Synthetic Test CA";
  // The day counts are turned into microseconds and offset by kWindowsToUnixMicros to give
  // cef_basetime_t values.
  facts.validStart = kWindowsToUnixMicros + kValidFromDays * kMicrosPerDay;
  facts.validExpiry = kWindowsToUnixMicros + kValidUntilDays * kMicrosPerDay;
  facts.der = "synthetic certificate " + hostName;
  facts.certStatus = CERT_STATUS_AUTHORITY_INVALID;
  std::weak_ptr<ViewCore> weak = weak_from_this();
  const int document = documentId;
  host->certificateError(
      static_cast<cef_errorcode_t>(code), loadUrl, facts,
      [weak, document, transition, loadUrl, code](bool allow) {
        std::shared_ptr<ViewCore> core = weak.lock();
        if (!core || !core->attached() || core->documentId != document)
          return;
        // Refusing ends the load with the certificate error. Allowing goes on to the login
        // question, and when the url asks for none the load completes with status 200.
        if (!allow) {
          core->endLoad(transition, loadUrl, static_cast<cef_errorcode_t>(code),
                        certErrorName(code), 0, std::string());
        } else if (!core->askLogin(transition, loadUrl)) {
          core->endLoad(transition, loadUrl, ERR_NONE, std::string(), 200, pageTitle(loadUrl));
        }
      });
  return true;
}

bool ViewCore::askLogin(cef_transition_type_t transition, const std::string& loadUrl) {
  std::string realm;
  // False when the url has no "auth" parameter or there is no host, so the caller finishes the
  // load another way.
  if (!urlParameter(loadUrl, "auth", realm) || !host)
    return false;
  AuthChallenge challenge;
  challenge.originUrl = loadUrl;
  hostAndPort(loadUrl, challenge.host, challenge.port);
  challenge.realm = realm;
  challenge.scheme = "basic";
  std::weak_ptr<ViewCore> weak = weak_from_this();
  const int document = documentId;
  host->authRequested(challenge, [weak, document, transition, loadUrl](
                                     bool proceed, const std::string& user,
                                     const std::string& password) {
    std::shared_ptr<ViewCore> core = weak.lock();
    if (!core || !core->attached() || core->documentId != document)
      return;
    // Only a confirmed, non-empty user gets status 200. The title then shows the user and the
    // password's length, never the password itself, and a cancel or empty user ends with status
    // 401.
    if (proceed && !user.empty())
      core->endLoad(transition, loadUrl, ERR_NONE, std::string(), 200,
                    "auth " + user + " " + std::to_string(password.size()));
    else
      core->endLoad(transition, loadUrl, ERR_NONE, std::string(), 401, "401");
  });
  return true;
}

}  // namespace synthetic
}  // namespace cefstandin
