// The page's questions of trust as questions to the application: permissions (media capture and
// permission prompts), logins, certificates that do not verify.
#ifndef TAVREL_NATIVE_SHARED_TRUSTQUESTIONS_H_
#define TAVREL_NATIVE_SHARED_TRUSTQUESTIONS_H_

#include <map>
#include <memory>
#include <mutex>

#include "BrowserEvents.h"
#include "PendingQuestions.h"
#include "TrustFacts.h"
#include "include/cef_auth_callback.h"
#include "include/cef_callback.h"
#include "include/cef_permission_handler.h"
#include "include/cef_ssl_info.h"

namespace tavrel {

// CEF's permission handler of one browser client, and the login and certificate questions of its
// request handler (BrowserClient forwards GetAuthCredentials and OnCertificateError here). Each
// becomes a question in the client's PendingQuestions, told to the events sink; the sink's answer
// (any thread, later) reaches CEF's callback once. A sink that does not take a question gets CEF's
// default: the permission is denied, the login cancelled, the certificate refused (INFO).
//
// Answers (QuestionAnswer): a permission question (kPermission) is granted by accept, dismissed by
// a refusal whose number is CEF_PERMISSION_RESULT_DISMISS, denied by any other refusal; a media
// request granted gets every capture it asked for, otherwise none. A login (kAuth) takes accept
// with `text` the user name and `paths[0]` the password (never logged); anything else cancels. A
// certificate question (kCertificate) allows the load with accept, otherwise refuses it.
//
// Withdrawal: a prompt CEF dismisses (OnDismissPermissionPrompt: answered, navigated away, closed)
// withdraws its question; the client withdraws the media, login and certificate questions when its
// page moves on (OnBeforeBrowse) and every question when it closes. A withdrawn media request,
// login or certificate question is refused through its callback.
//
// Thread safety: safe. CEF calls the handler methods on the UI thread; answers come on any thread.
// `prompts` is guarded by `lock`; neither CEF nor the sink is called with it held.
class TrustQuestions : public CefPermissionHandler {
 public:
  // Shares the client's question table, so the table lives as long as CEF holds this handler.
  TrustQuestions(std::shared_ptr<PendingQuestions> questions, std::shared_ptr<BrowserEvents> events);

  TrustQuestions(const TrustQuestions&) = delete;
  TrustQuestions& operator=(const TrustQuestions&) = delete;

  // CefPermissionHandler methods (UI thread). Always true: the question is answered (at worst
  // denied) through the callback.
  bool OnRequestMediaAccessPermission(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame,
                                      const CefString& requestingOrigin,
                                      uint32_t requestedPermissions,
                                      CefRefPtr<CefMediaAccessCallback> callback) override;
  bool OnShowPermissionPrompt(CefRefPtr<CefBrowser> browser,
                              uint64_t promptId,
                              const CefString& requestingOrigin,
                              uint32_t requestedPermissions,
                              CefRefPtr<CefPermissionPromptCallback> callback) override;
  void OnDismissPermissionPrompt(CefRefPtr<CefBrowser> browser,
                                 uint64_t promptId,
                                 cef_permission_request_result_t result) override;

  // CefRequestHandler's login and certificate questions (UI thread); always true.
  bool getAuthCredentials(const AuthRequest& request, CefRefPtr<CefAuthCallback> callback);
  bool onCertificateError(cef_errorcode_t error, const CefString& requestUrl,
                          CefRefPtr<CefSSLInfo> sslInfo, CefRefPtr<CefCallback> callback);

  // The summary a host receives of `certificate` (may be null: everything unknown).
  static CertificateSummary summaryOf(CefRefPtr<CefX509Certificate> certificate);

 private:
  const std::shared_ptr<PendingQuestions> table;
  PendingQuestions& questions;  // *table
  const std::shared_ptr<BrowserEvents> events;
  // Open prompts: CEF's prompt id -> question id.
  std::map<uint64_t, uint64_t> prompts;
  std::mutex lock;

  IMPLEMENT_REFCOUNTING(TrustQuestions);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_TRUSTQUESTIONS_H_
