// The questions of trust a page's loads ask the browser's client: permissions (media capture and
// permission prompts), logins and certificates that do not verify.
#ifndef TAVREL_STANDIN_ENGINE_TRUSTQUESTIONS_H_
#define TAVREL_STANDIN_ENGINE_TRUSTQUESTIONS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "include/internal/cef_types.h"

namespace cefstandin {

// A login a server or proxy asks for (UTF-8 texts).
struct AuthChallenge {
  std::string originUrl;  // the URL that asked
  bool isProxy = false;
  std::string host;
  int port = 0;
  std::string realm;
  std::string scheme;  // "basic", "digest", ...
};

// What the engine knows of a certificate that did not verify. Times are microseconds since the
// Windows epoch (cef_basetime_t); 0 unknown. `der` is the certificate's DER bytes (may be empty).
struct CertificateFacts {
  std::string subjectCommonName;
  std::string subjectDisplayName;
  std::string issuerCommonName;
  std::string issuerDisplayName;
  int64_t validStart = 0;
  int64_t validExpiry = 0;
  std::string der;
  uint32_t certStatus = 0;  // cef_cert_status_t bits
};

// Answers, each run exactly once on the UI thread (possibly after the view closed):
// the allowed cef_media_access_permission_types_t bits (0: nothing allowed);
using MediaAccessAnswer = std::function<void(uint32_t allowed)>;
// the prompt's result (CEF_PERMISSION_RESULT_IGNORE when nobody answered it);
using PermissionPromptAnswer = std::function<void(cef_permission_request_result_t result)>;
// credentials (`proceed` false: cancelled; the load shows the server's refusal);
using AuthAnswer =
    std::function<void(bool proceed, const std::string& user, const std::string& password)>;
// the certificate is accepted for this load (false: the load fails with the error).
using CertificateAnswer = std::function<void(bool allow)>;

// What a view asks of its browser (UI thread). Defaults are CEF's without a handler: deny,
// cancel, refuse.
class TrustQuestionsHost {
 public:
  virtual ~TrustQuestionsHost() = default;
  virtual void mediaAccessRequested(const std::string& origin, uint32_t mediaTypes,
                                    MediaAccessAnswer answer) {
    answer(0);
  }
  // `promptId` is runtime-wide (nextPermissionPromptId) and names the prompt until it is
  // answered or dismissed.
  virtual void permissionPrompt(uint64_t promptId, const std::string& origin,
                                uint32_t permissionTypes, PermissionPromptAnswer answer) {
    answer(CEF_PERMISSION_RESULT_DENY);
  }
  virtual void authRequested(const AuthChallenge& challenge, AuthAnswer answer) {
    answer(false, std::string(), std::string());
  }
  virtual void certificateError(cef_errorcode_t error, const std::string& requestUrl,
                                const CertificateFacts& certificate, CertificateAnswer answer) {
    answer(false);
  }
};

// A runtime-wide permission prompt id, never 0 (any thread).
uint64_t nextPermissionPromptId();

// The origin ("scheme://host[:port]") of `url`, or "null" when it has none.
std::string originOf(const std::string& url);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_TRUSTQUESTIONS_H_
