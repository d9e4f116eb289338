// A page's questions of trust handed to the browser's client: media capture and permission
// prompts to its CefPermissionHandler, logins and certificate errors to its CefRequestHandler.
// CEF's callbacks may be executed on any thread, once: each posts its answer to the UI thread,
// where the engine takes it. A callback released unanswered refuses (deny, cancel, refuse).
#include <atomic>
#include <string>
#include <utility>

#include "Runtime.h"
#include "browser/BrowserImpl.h"
#include "browser/BrowserTrust.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

// Ids start at 1 and rise by one on each call from any thread, so two prompts in one process never
// share an id.
uint64_t nextPermissionPromptId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

std::string originOf(const std::string& url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0)
    return "null";
  const size_t hostEnd = url.find_first_of("/?#", schemeEnd + 3);
  return url.substr(0, hostEnd);
}

namespace {

// Thread safety: safe; `done` makes the first answer the only one.
class MediaAccessCallbackImpl : public CefMediaAccessCallback {
 public:
  // `requested` is the mask of media types the page asked for; `answer` is called once on the UI
  // thread with the granted subset.
  MediaAccessCallbackImpl(uint32_t requested, MediaAccessAnswer answer)
      : requested(requested), answer(std::move(answer)) {}
  // Released unanswered, it grants nothing; after an answer, finish returns at once because `done`
  // is already set.
  ~MediaAccessCallbackImpl() override { finish(0); }

  // Grants only types that were asked for: requested 0b011 and allowed 0b110 give 0b010.
  void Continue(uint32_t allowed) override { finish(allowed & requested); }
  void Cancel() override { finish(0); }

 private:
  // The exchange lets just one of Continue, Cancel and the destructor through. The answer is moved
  // into the posted task, so the client's thread never runs it.
  void finish(uint32_t allowed) {
    if (done.exchange(true))
      return;
    MediaAccessAnswer run = std::move(answer);
    postUiTask([run, allowed] { run(allowed); });
  }

  const uint32_t requested;
  std::atomic<bool> done{false};
  MediaAccessAnswer answer;  // moved out by the one finish() that runs
  IMPLEMENT_REFCOUNTING(MediaAccessCallbackImpl);
};

// Thread safety: safe, as above. Released unanswered, it denies.
class PermissionPromptCallbackImpl : public CefPermissionPromptCallback {
 public:
  // Holds only the browser and the id; the answer itself waits in the browser's openPrompts, so a
  // prompt dismissed first leaves this callback nothing to answer.
  PermissionPromptCallbackImpl(CefRefPtr<BrowserImpl> browser, uint64_t promptId)
      : browser(std::move(browser)), promptId(promptId) {}
  ~PermissionPromptCallbackImpl() override { finish(CEF_PERMISSION_RESULT_DENY); }

  void Continue(cef_permission_request_result_t result) override { finish(result); }

 private:
  // The posted task keeps the browser alive until it runs finishPermissionPrompt, which ignores an
  // id no longer open.
  void finish(cef_permission_request_result_t result) {
    if (done.exchange(true))
      return;
    CefRefPtr<BrowserImpl> target = browser;
    const uint64_t id = promptId;
    postUiTask([target, id, result] { target->finishPermissionPrompt(id, result); });
  }

  const CefRefPtr<BrowserImpl> browser;
  const uint64_t promptId;
  std::atomic<bool> done{false};
  IMPLEMENT_REFCOUNTING(PermissionPromptCallbackImpl);
};

// Thread safety: safe, as above. Released unanswered, it cancels.
class AuthCallbackImpl : public CefAuthCallback {
 public:
  explicit AuthCallbackImpl(AuthAnswer answer) : answer(std::move(answer)) {}
  ~AuthCallbackImpl() override { finish(false, std::string(), std::string()); }

  void Continue(const CefString& username, const CefString& password) override {
    finish(true, username.ToString(), password.ToString());
  }
  void Cancel() override { finish(false, std::string(), std::string()); }

 private:
  // The credentials are already std::string copies and are moved into the task, so they outlive
  // the CefString arguments.
  void finish(bool proceed, std::string user, std::string password) {
    if (done.exchange(true))
      return;
    AuthAnswer run = std::move(answer);
    postUiTask([run, proceed, user = std::move(user), password = std::move(password)] {
      run(proceed, user, password);
    });
  }

  std::atomic<bool> done{false};
  AuthAnswer answer;
  IMPLEMENT_REFCOUNTING(AuthCallbackImpl);
};

// Thread safety: safe, as above. Released unanswered, it refuses the certificate.
class CertificateCallbackImpl : public CefCallback {
 public:
  explicit CertificateCallbackImpl(CertificateAnswer answer) : answer(std::move(answer)) {}
  ~CertificateCallbackImpl() override { finish(false); }

  void Continue() override { finish(true); }
  void Cancel() override { finish(false); }

 private:
  void finish(bool allow) {
    if (done.exchange(true))
      return;
    CertificateAnswer run = std::move(answer);
    postUiTask([run, allow] { run(allow); });
  }

  std::atomic<bool> done{false};
  CertificateAnswer answer;
  IMPLEMENT_REFCOUNTING(CertificateCallbackImpl);
};

}  // namespace

CefRefPtr<CefPermissionHandler> BrowserImpl::permissionHandler() {
  CefRefPtr<CefClient> c = client();
  return c ? c->GetPermissionHandler() : nullptr;
}

void BrowserImpl::mediaAccessRequested(const std::string& origin, uint32_t mediaTypes,
                                       MediaAccessAnswer answer) {
  CefRefPtr<CefPermissionHandler> handler = permissionHandler();
  // The callback is made before the handler is asked, so every refusal takes the same posted path:
  // no handler, a closed browser, or a handler returning false. If the handler already answered
  // and still returns false, the Cancel does nothing.
  CefRefPtr<MediaAccessCallbackImpl> callback =
      new MediaAccessCallbackImpl(mediaTypes, std::move(answer));
  if (!handler || closed ||
      !handler->OnRequestMediaAccessPermission(this, GetMainFrame(), CefString(origin), mediaTypes,
                                               callback)) {
    callback->Cancel();
  }
}

void BrowserImpl::permissionPrompt(uint64_t promptId, const std::string& origin,
                                   uint32_t permissionTypes, PermissionPromptAnswer answer) {
  CefRefPtr<CefPermissionHandler> handler = permissionHandler();
  // Unlike the other questions, this refusal calls the answer at once, before returning, and
  // nothing is stored or dismissed.
  if (!handler || closed) {
    answer(CEF_PERMISSION_RESULT_DENY);
    return;
  }
  // Stored before the handler sees the prompt, so an answer given during the call finds its entry;
  // a repeated id replaces the stored answer without calling it.
  openPrompts[promptId] = std::move(answer);
  CefRefPtr<PermissionPromptCallbackImpl> callback = new PermissionPromptCallbackImpl(this, promptId);
  if (!handler->OnShowPermissionPrompt(this, promptId, CefString(origin), permissionTypes,
                                       callback)) {
    callback->Continue(CEF_PERMISSION_RESULT_DENY);
  }
}

void BrowserImpl::finishPermissionPrompt(uint64_t promptId, cef_permission_request_result_t result) {
  auto it = openPrompts.find(promptId);
  if (it == openPrompts.end())
    return;  // dismissed already
  // The entry is moved out and erased before the answer runs, so code it calls, or a second finish
  // for this id, sees the prompt as gone.
  PermissionPromptAnswer answer = std::move(it->second);
  openPrompts.erase(it);
  answer(result);
  if (CefRefPtr<CefPermissionHandler> handler = permissionHandler())
    handler->OnDismissPermissionPrompt(this, promptId, result);
}

void BrowserImpl::dismissPermissionPrompts() {
  // Each finish erases the front entry, so this loop ends; a callback answered later finds no
  // entry and does nothing.
  while (!openPrompts.empty())
    finishPermissionPrompt(openPrompts.begin()->first, CEF_PERMISSION_RESULT_IGNORE);
}

void BrowserImpl::authRequested(const AuthChallenge& challenge, AuthAnswer answer) {
  CefRefPtr<CefRequestHandler> handler = requestHandler();
  CefRefPtr<AuthCallbackImpl> callback = new AuthCallbackImpl(std::move(answer));
  if (!handler || closed ||
      !handler->GetAuthCredentials(this, CefString(challenge.originUrl), challenge.isProxy,
                                   CefString(challenge.host), challenge.port,
                                   CefString(challenge.realm), CefString(challenge.scheme),
                                   callback)) {
    callback->Cancel();
  }
}

void BrowserImpl::certificateError(cef_errorcode_t error, const std::string& requestUrl,
                                   const CertificateFacts& certificate, CertificateAnswer answer) {
  CefRefPtr<CefRequestHandler> handler = requestHandler();
  CefRefPtr<CertificateCallbackImpl> callback = new CertificateCallbackImpl(std::move(answer));
  if (!handler || closed ||
      !handler->OnCertificateError(this, error, CefString(requestUrl), makeSslInfo(certificate),
                                   callback)) {
    callback->Cancel();
  }
}

}  // namespace cefstandin
