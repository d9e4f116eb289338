// The questions of trust of RemoteBrowserEvents: sent to a host that subscribed to them, as
// requests nothing waits for. Payloads start with the question id; texts are percent-encoded
// UTF-8, numbers decimal, flags t/f:
//   "browser_onPermissionRequest_" + id: questionId|origin|permissionTypes|mediaTypes
//       (CEF's cef_permission_request_types_t bits of a prompt, or cef_media_access_permission_
//       types_t bits of a media request; the other is 0)
//   "browser_onAuthRequest_" + id:       questionId|originUrl|isProxy|host|port|realm|scheme
//   "browser_onCertificateError_" + id:  questionId|errorCode|requestUrl|subject|issuer|
//       validFromMillis|validUntilMillis|sha256   (Unix milliseconds, 0 unknown; 64 hex digits
//       or empty)
// The host answers with "browser_answer_" (PageCommands.h): a permission "id|t|0|" grant,
// "id|f|1|" deny, "id|f|2|" dismiss; a login "id|t|0|user|password" or "id|f|0|" cancel (the one
// line that carries a password; the program never logs it); a certificate "id|t|0|" allow or
// "id|f|0|" refuse.
#include <string>

#include "PageCommands.h"

namespace tavrel {

namespace {

std::string encoded(const CefString& text) {
  return percentEncode(text.ToString());
}

}  // namespace

bool RemoteBrowserEvents::onPermissionRequest(uint64_t questionId, const CefString& origin,
                                              uint32_t permissionTypes, uint32_t mediaTypes) {
  return send(kSubscribePermission, "browser_onPermissionRequest_",
              std::to_string(questionId) + "|" + encoded(origin) + "|" +
                  std::to_string(permissionTypes) + "|" + std::to_string(mediaTypes));
}

bool RemoteBrowserEvents::onAuthRequest(uint64_t questionId, const AuthRequest& request) {
  return send(kSubscribeAuth, "browser_onAuthRequest_",
              std::to_string(questionId) + "|" + encoded(request.originUrl) + "|" +
                  (request.isProxy ? "t" : "f") + "|" + encoded(request.host) + "|" +
                  std::to_string(request.port) + "|" + encoded(request.realm) + "|" +
                  encoded(request.scheme));
}

bool RemoteBrowserEvents::onCertificateError(uint64_t questionId, int errorCode,
                                             const CefString& requestUrl,
                                             const CertificateSummary& certificate) {
  return send(kSubscribeCertificate, "browser_onCertificateError_",
              std::to_string(questionId) + "|" + std::to_string(errorCode) + "|" +
                  encoded(requestUrl) + "|" + encoded(certificate.subject) + "|" +
                  encoded(certificate.issuer) + "|" +
                  std::to_string(certificate.validFromMillis) + "|" +
                  std::to_string(certificate.validUntilMillis) + "|" + certificate.sha256);
}

}  // namespace tavrel
