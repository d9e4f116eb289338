/*
 * Each CEF question becomes a table question whose answer and withdrawal closures share one holder
 * of CEF's callback; `take` empties the holder, so whichever closure runs first gets the callback
 * and the other finds null, and CEF's callback is called at most once. Page-supplied strings reach
 * the sink through pageTextForEvent and the log through pageTextForLog. Permission prompts also
 * keep CEF's prompt id mapped to the question id under `lock`, so OnDismissPermissionPrompt can
 * withdraw the right question.
 */
#include "TrustQuestions.h"

#include <string>
#include <utility>
#include <vector>

#include "PageText.h"
#include "Sha256.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Microseconds between the Windows epoch (1601) that cef_basetime_t counts from and 1970.
constexpr int64_t kWindowsToUnixMicros = 11644473600000000LL;

int64_t unixMillisOf(const CefBaseTime& time) {
  // Zero stays zero (unknown) instead of becoming a large negative time; otherwise val =
  // 11644473600000000 + 1500000 gives 1500, the division truncating toward zero.
  return time.val == 0 ? 0 : (time.val - kWindowsToUnixMicros) / 1000;
}

CefString nameOf(CefRefPtr<CefX509CertPrincipal> principal) {
  if (!principal)
    return CefString();
  CefString name = principal->GetDisplayName();
  // The display name is preferred; an empty one falls back to the common name.
  return name.empty() ? principal->GetCommonName() : name;
}

// The result of a permission answer (see TrustQuestions.h).
cef_permission_request_result_t resultOf(const QuestionAnswer& answer) {
  if (answer.accept)
    return CEF_PERMISSION_RESULT_ACCEPT;
  // A refusal numbered CEF_PERMISSION_RESULT_DISMISS dismisses; a refusal with any other number
  // denies.
  return answer.number == CEF_PERMISSION_RESULT_DISMISS ? CEF_PERMISSION_RESULT_DISMISS
                                                        : CEF_PERMISSION_RESULT_DENY;
}

// A callback held until the first of answer and withdrawal takes it.
template <typename T>
std::shared_ptr<CefRefPtr<T>> held(CefRefPtr<T> callback) {
  // Shared so the answer and withdrawal closures hold the same slot.
  return std::make_shared<CefRefPtr<T>>(callback);
}
template <typename T>
CefRefPtr<T> take(const std::shared_ptr<CefRefPtr<T>>& holder) {
  CefRefPtr<T> taken;
  // Swapping leaves the holder empty, so a second `take` returns null.
  taken.swap(*holder);
  return taken;
}

}  // namespace

TrustQuestions::TrustQuestions(std::shared_ptr<PendingQuestions> questions,
                               std::shared_ptr<BrowserEvents> events)
    : table(std::move(questions)), questions(*table), events(std::move(events)) {}

CertificateSummary TrustQuestions::summaryOf(CefRefPtr<CefX509Certificate> certificate) {
  CertificateSummary summary;
  if (!certificate)
    return summary;
  summary.subject = pageTextForEvent(nameOf(certificate->GetSubject()));
  summary.issuer = pageTextForEvent(nameOf(certificate->GetIssuer()));
  summary.validFromMillis = unixMillisOf(certificate->GetValidStart());
  summary.validUntilMillis = unixMillisOf(certificate->GetValidExpiry());
  if (CefRefPtr<CefBinaryValue> der = certificate->GetDEREncoded()) {
    std::vector<unsigned char> bytes(der->GetSize());
    // Hashes only a non-empty encoding that GetData copied in full; otherwise `sha256` stays
    // empty.
    if (!bytes.empty() && der->GetData(bytes.data(), bytes.size(), 0) == bytes.size())
      summary.sha256 = sha256Hex(bytes.data(), bytes.size());
  }
  return summary;
}

bool TrustQuestions::OnRequestMediaAccessPermission(CefRefPtr<CefBrowser>,
                                                    CefRefPtr<CefFrame>,
                                                    const CefString& requestingOrigin,
                                                    uint32_t requestedPermissions,
                                                    CefRefPtr<CefMediaAccessCallback> callback) {
  auto holder = held(callback);
  const uint64_t id = questions.add(
      QuestionKind::kPermission,
      [holder, requestedPermissions](const QuestionAnswer& answer) {
        // Null here means the withdrawal took the callback first; a grant continues with every
        // requested capture bit.
        CefRefPtr<CefMediaAccessCallback> cb = take(holder);
        if (!cb)
          return;
        if (answer.accept)
          cb->Continue(requestedPermissions);
        else
          cb->Cancel();
      },
      [holder] {
        if (CefRefPtr<CefMediaAccessCallback> cb = take(holder))
          cb->Cancel();
      });
  const CefString origin = pageTextForEvent(requestingOrigin);
  // Media bits go as the fourth argument and prompt bits as zero; a sink that declines or is
  // missing leads to a withdrawal, whose closure cancels the callback, and the log line appears
  // only when `withdraw` returns true.
  if (!events || !events->onPermissionRequest(id, origin, 0, requestedPermissions)) {
    if (questions.withdraw(id))
      LOG(INFO) << "media access of " << pageTextForLog(requestingOrigin)
                << " denied: the application does not take it";
  }
  return true;
}

bool TrustQuestions::OnShowPermissionPrompt(CefRefPtr<CefBrowser>,
                                            uint64_t promptId,
                                            const CefString& requestingOrigin,
                                            uint32_t requestedPermissions,
                                            CefRefPtr<CefPermissionPromptCallback> callback) {
  auto holder = held(callback);
  const uint64_t id = questions.add(
      QuestionKind::kPermission,
      [holder](const QuestionAnswer& answer) {
        if (CefRefPtr<CefPermissionPromptCallback> cb = take(holder))
          cb->Continue(resultOf(answer));
      },
      // Withdrawn: CEF dismissed the prompt already, or the browser closes; nothing to answer.
      [holder] { take(holder); });
  {
    std::lock_guard<std::mutex> guard(lock);
    // Filed before the sink hears of the question, so a dismissal arriving later can find it.
    prompts[promptId] = id;
  }
  const CefString origin = pageTextForEvent(requestingOrigin);
  if (!events || !events->onPermissionRequest(id, origin, requestedPermissions, 0)) {
    LOG(INFO) << "permission request of " << pageTextForLog(requestingOrigin)
              << " denied: the application does not take it";
    QuestionAnswer deny;
    // Answered with a default-constructed QuestionAnswer, which the answer closure turns into a
    // result through resultOf.
    questions.answer(id, QuestionKind::kPermission, deny);
  }
  return true;
}

void TrustQuestions::OnDismissPermissionPrompt(CefRefPtr<CefBrowser>,
                                               uint64_t promptId,
                                               cef_permission_request_result_t) {
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = prompts.find(promptId);
    if (it == prompts.end())
      return;
    id = it->second;
    // Looked up and erased under the lock, then withdrawn after it is released, because
    // withdrawing runs the withdrawal closure.
    prompts.erase(it);
  }
  if (questions.withdraw(id) && events)
    events->onQuestionWithdrawn(id);
}

bool TrustQuestions::getAuthCredentials(const AuthRequest& request,
                                        CefRefPtr<CefAuthCallback> callback) {
  auto holder = held(callback);
  const uint64_t id = questions.add(
      QuestionKind::kAuth,
      [holder](const QuestionAnswer& answer) {
        CefRefPtr<CefAuthCallback> cb = take(holder);
        if (!cb)
          return;
        // Acceptance with no `paths` cancels, since `paths[0]` is the password and `text` the user
        // name.
        if (answer.accept && !answer.paths.empty())
          cb->Continue(CefString(answer.text), CefString(answer.paths[0]));
        else
          cb->Cancel();
      },
      [holder] {
        if (CefRefPtr<CefAuthCallback> cb = take(holder))
          cb->Cancel();
      });
  // Port and isProxy are passed unchanged; each string field comes from the request and goes
  // through pageTextForEvent.
  AuthRequest told = request;
  told.originUrl = pageTextForEvent(request.originUrl);
  told.host = pageTextForEvent(request.host);
  told.realm = pageTextForEvent(request.realm);
  told.scheme = pageTextForEvent(request.scheme);
  if (!events || !events->onAuthRequest(id, told)) {
    if (questions.withdraw(id))
      LOG(INFO) << "login for " << pageTextForLog(request.host)
                << " cancelled: the application does not take it";
  }
  return true;
}

bool TrustQuestions::onCertificateError(cef_errorcode_t error, const CefString& requestUrl,
                                        CefRefPtr<CefSSLInfo> sslInfo,
                                        CefRefPtr<CefCallback> callback) {
  auto holder = held(callback);
  const uint64_t id = questions.add(
      QuestionKind::kCertificate,
      [holder](const QuestionAnswer& answer) {
        CefRefPtr<CefCallback> cb = take(holder);
        if (!cb)
          return;
        if (answer.accept)
          cb->Continue();
        else
          cb->Cancel();
      },
      [holder] {
        if (CefRefPtr<CefCallback> cb = take(holder))
          cb->Cancel();
      });
  const CertificateSummary summary =
      summaryOf(sslInfo ? sslInfo->GetX509Certificate() : nullptr);
  if (!events ||
      !events->onCertificateError(id, error, pageTextForEvent(requestUrl), summary)) {
    if (questions.withdraw(id))
      LOG(INFO) << "certificate error " << static_cast<int>(error) << " of "
                << pageTextForLog(requestUrl) << ": refused, the application does not take it";
  }
  return true;
}

}  // namespace tavrel
