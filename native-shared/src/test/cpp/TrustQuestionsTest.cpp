// The permission, login and certificate questions of the browser core, with fake CEF callbacks:
// what a host's answer, a host that does not take them and a withdrawal do to CEF's callback.
#include "TrustQuestions.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sha256.h"
#include "include/cef_values.h"

namespace tavrel {
namespace {

// Takes the questions while `take` is set, and records what it heard.
class RecordingSink : public BrowserEvents {
 public:
  // Load, title, address and cursor events are ignored; only questions and withdrawals are
  // recorded.
  void onLoadStart() override {}
  void onLoadEnd(int) override {}
  void onLoadError(int, const CefString&, const CefString&) override {}
  void onLoadingStateChange(bool, bool, bool) override {}
  void onTitleChange(const CefString&) override {}
  void onAddressChange(const CefString&) override {}
  void onCursorChange(cef_cursor_type_t) override {}
  // Withdrawals go into the same log as questions, so heard.back() shows the latest of either.
  void onQuestionWithdrawn(uint64_t id) override { heard.push_back("withdrawn " + std::to_string(id)); }
  // Keeps the id in last so the test can answer it, logs the origin, types and media, and returns
  // take to accept or decline the question.
  bool onPermissionRequest(uint64_t id, const CefString& origin, uint32_t types,
                           uint32_t media) override {
    last = id;
    heard.push_back("permission " + origin.ToString() + " " + std::to_string(types) + " " +
                    std::to_string(media));
    return take;
  }
  // Logs host:port, realm and scheme, and adds " proxy" for a proxy login.
  bool onAuthRequest(uint64_t id, const AuthRequest& r) override {
    last = id;
    heard.push_back("auth " + r.host.ToString() + ":" + std::to_string(r.port) + " " +
                    r.realm.ToString() + " " + r.scheme.ToString() + (r.isProxy ? " proxy" : ""));
    return take;
  }
  // Keeps the certificate summary so its fields can be checked; only the code and the URL go into
  // the log.
  bool onCertificateError(uint64_t id, int code, const CefString& url,
                          const CertificateSummary& c) override {
    last = id;
    certificate = c;
    heard.push_back("certificate " + std::to_string(code) + " " + url.ToString());
    return take;
  }

  bool take = true;
  uint64_t last = 0;
  CertificateSummary certificate;
  std::vector<std::string> heard;
};

// Records every call of any of CEF's trust callbacks as one line.
struct Calls {
  // One list shared by all the fakes, so a test checks a single sequence across every kind of
  // callback.
  std::vector<std::string> lines;
};
// Continue logs the allowed mask, and Cancel logs "cancel".
class FakeMedia : public CefMediaAccessCallback {
 public:
  explicit FakeMedia(Calls& c) : calls(c) {}
  void Continue(uint32_t allowed) override { calls.lines.push_back("allow " + std::to_string(allowed)); }
  void Cancel() override { calls.lines.push_back("cancel"); }
  Calls& calls;
  IMPLEMENT_REFCOUNTING(FakeMedia);
};
// Logs the result as its integer value, which the test cases compare.
class FakePrompt : public CefPermissionPromptCallback {
 public:
  explicit FakePrompt(Calls& c) : calls(c) {}
  void Continue(cef_permission_request_result_t r) override {
    calls.lines.push_back("result " + std::to_string(static_cast<int>(r)));
  }
  Calls& calls;
  IMPLEMENT_REFCOUNTING(FakePrompt);
};
// Continue logs the user and the password, separated by a space.
class FakeAuth : public CefAuthCallback {
 public:
  explicit FakeAuth(Calls& c) : calls(c) {}
  void Continue(const CefString& user, const CefString& password) override {
    calls.lines.push_back("login " + user.ToString() + " " + password.ToString());
  }
  void Cancel() override { calls.lines.push_back("cancel"); }
  Calls& calls;
  IMPLEMENT_REFCOUNTING(FakeAuth);
};
// The callback used for certificate errors: it logs either "continue" or "cancel".
class FakeContinue : public CefCallback {
 public:
  explicit FakeContinue(Calls& c) : calls(c) {}
  void Continue() override { calls.lines.push_back("continue"); }
  void Cancel() override { calls.lines.push_back("cancel"); }
  Calls& calls;
  IMPLEMENT_REFCOUNTING(FakeContinue);
};

// Only the common name is filled in; the summary's subject and issuer are expected to come from
// it.
class FakePrincipal : public CefX509CertPrincipal {
 public:
  explicit FakePrincipal(std::string name) : name(std::move(name)) {}
  CefString GetDisplayName() override { return CefString(); }
  CefString GetCommonName() override { return CefString(name); }
  CefString GetLocalityName() override { return CefString(); }
  CefString GetStateOrProvinceName() override { return CefString(); }
  CefString GetCountryName() override { return CefString(); }
  void GetOrganizationNames(std::vector<CefString>&) override {}
  void GetOrganizationUnitNames(std::vector<CefString>&) override {}
  std::string name;
  IMPLEMENT_REFCOUNTING(FakePrincipal);
};
// Its DER bytes are "abc", so the summary's sha256 can be compared with sha256Hex of the same
// three bytes.
class FakeCertificate : public CefX509Certificate {
 public:
  CefRefPtr<CefX509CertPrincipal> GetSubject() override { return new FakePrincipal("site.test"); }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override { return new FakePrincipal("Test CA"); }
  CefRefPtr<CefBinaryValue> GetSerialNumber() override { return nullptr; }
  // 1970-01-02 00:00 UTC and 0 (unknown).
  CefBaseTime GetValidStart() override {
    // CefBaseTime counts microseconds, and validFromMillis is expected to be 86400000. The first
    // term is therefore the offset that maps to zero, and the second term is one day.
    return cef_basetime_t{11644473600000000LL + 86400000000LL};
  }
  // A zero time is expected to give validUntilMillis 0.
  CefBaseTime GetValidExpiry() override { return cef_basetime_t{0}; }
  CefRefPtr<CefBinaryValue> GetDEREncoded() override { return CefBinaryValue::Create("abc", 3); }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() override { return nullptr; }
  size_t GetIssuerChainSize() override { return 0; }
  void GetDEREncodedIssuerChain(IssuerChainBinaryList&) override {}
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList&) override {}
  IMPLEMENT_REFCOUNTING(FakeCertificate);
};
class FakeSSLInfo : public CefSSLInfo {
 public:
  cef_cert_status_t GetCertStatus() override { return CERT_STATUS_AUTHORITY_INVALID; }
  CefRefPtr<CefX509Certificate> GetX509Certificate() override { return new FakeCertificate(); }
  IMPLEMENT_REFCOUNTING(FakeSSLInfo);
};

class TrustQuestionsTest : public ::testing::Test {
 protected:
  // Builds an answer; for logins, text carries the user and the first path carries the password.
  QuestionAnswer reply(bool accept, int number = 0, std::string text = "",
                       std::vector<std::string> paths = {}) {
    QuestionAnswer a;
    a.accept = accept;
    a.number = number;
    a.text = std::move(text);
    a.paths = std::move(paths);
    return a;
  }

  // The table is shared with TrustQuestions, and questions refers to the same table, so the tests
  // answer exactly what trust registered.
  std::shared_ptr<PendingQuestions> table = std::make_shared<PendingQuestions>();
  PendingQuestions& questions = *table;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  CefRefPtr<TrustQuestions> trust = new TrustQuestions(table, sink);
  Calls calls;
};

TEST_F(TrustQuestionsTest, PromptAnswersBecomeCefResultsOnce) {
  struct Case {
    QuestionAnswer answer;
    std::string result;
  };
  const Case cases[] = {
      {reply(true), "result 0"},                                 // grant: ACCEPT
      {reply(false, CEF_PERMISSION_RESULT_DENY), "result 1"},    // deny
      {reply(false, CEF_PERMISSION_RESULT_DISMISS), "result 2"}, // dismiss
      {reply(false, 77), "result 1"},                            // anything else denies
  };
  // Each case uses a new prompt id, starting at 11.
  uint64_t prompt = 10;
  for (const Case& c : cases) {
    calls.lines.clear();
    trust->OnShowPermissionPrompt(nullptr, ++prompt, "https://site.test", 256,
                                  new FakePrompt(calls));
    EXPECT_EQ(sink->heard.back(), "permission https://site.test 256 0");
    // The first answer reaches the prompt callback; the second one is late and adds nothing, so
    // calls holds a single line.
    EXPECT_EQ(questions.answer(sink->last, c.answer), AnswerOutcome::kAnswered);
    EXPECT_EQ(questions.answer(sink->last, reply(true)), AnswerOutcome::kLate);
    EXPECT_EQ(calls.lines, std::vector<std::string>{c.result});
  }
}

TEST_F(TrustQuestionsTest, PermissionsNobodyTakesAreDeniedAndDismissedPromptsWithdrawn) {
  sink->take = false;
  // With take false, the prompt is denied at once and the media request is cancelled at once,
  // without waiting for an answer.
  trust->OnShowPermissionPrompt(nullptr, 1, "https://site.test", 32768, new FakePrompt(calls));
  trust->OnRequestMediaAccessPermission(nullptr, nullptr, "https://site.test", 3,
                                        new FakeMedia(calls));
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"result 1", "cancel"}));

  calls.lines.clear();
  sink->take = true;
  trust->OnRequestMediaAccessPermission(nullptr, nullptr, "https://site.test", 3,
                                        new FakeMedia(calls));
  // A media question reports types 0 and puts the requested media in the last field.
  EXPECT_EQ(sink->heard.back(), "permission https://site.test 0 3");
  questions.answer(sink->last, reply(true));
  // Accepting allows exactly the media mask that was requested.
  EXPECT_EQ(calls.lines, std::vector<std::string>{"allow 3"});

  // CEF dismisses a prompt (the page moved on): its question is withdrawn and told to the sink;
  // a later answer is late and reaches nobody.
  calls.lines.clear();
  trust->OnShowPermissionPrompt(nullptr, 5, "https://site.test", 16, new FakePrompt(calls));
  const uint64_t id = sink->last;
  // The dismissal is keyed by the prompt id 5, not by the question id.
  trust->OnDismissPermissionPrompt(nullptr, 5, CEF_PERMISSION_RESULT_IGNORE);
  EXPECT_EQ(sink->heard.back(), "withdrawn " + std::to_string(id));
  EXPECT_EQ(questions.answer(id, reply(true)), AnswerOutcome::kLate);
  EXPECT_TRUE(calls.lines.empty());
}

TEST_F(TrustQuestionsTest, LoginsTakeUserAndPasswordOrCancel) {
  AuthRequest request;
  request.host = "site.test";
  request.port = 8080;
  request.realm = "Team";
  request.scheme = "basic";
  request.isProxy = true;
  trust->getAuthCredentials(request, new FakeAuth(calls));
  EXPECT_EQ(sink->heard.back(), "auth site.test:8080 Team basic proxy");
  // Accepting with a user and one path gives a login with that user and password.
  questions.answer(sink->last, reply(true, 0, "alice", {"s3cret"}));
  trust->getAuthCredentials(request, new FakeAuth(calls));
  questions.answer(sink->last, reply(true, 0, "alice"));  // no password: a cancel
  trust->getAuthCredentials(request, new FakeAuth(calls));
  // Withdrawing the question cancels its callback.
  questions.withdraw(sink->last);
  sink->take = false;
  // A sink that declines cancels at once.
  trust->getAuthCredentials(request, new FakeAuth(calls));
  // Four requests and one line each, in the order they were asked.
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"login alice s3cret", "cancel", "cancel",
                                                    "cancel"}));
}

TEST_F(TrustQuestionsTest, CertificateErrorsCarryTheCertificateAndAreRefusedUnlessAllowed) {
  trust->onCertificateError(ERR_CERT_AUTHORITY_INVALID, "https://site.test/", new FakeSSLInfo(),
                            new FakeContinue(calls));
  // -202 is the numeric value of ERR_CERT_AUTHORITY_INVALID.
  EXPECT_EQ(sink->heard.back(), "certificate -202 https://site.test/");
  EXPECT_EQ(sink->certificate.subject.ToString(), "site.test");
  EXPECT_EQ(sink->certificate.issuer.ToString(), "Test CA");
  EXPECT_EQ(sink->certificate.validFromMillis, 86400000);
  EXPECT_EQ(sink->certificate.validUntilMillis, 0);
  EXPECT_EQ(sink->certificate.sha256, sha256Hex("abc", 3));
  // Accepting continues the request.
  questions.answer(sink->last, reply(true));
  // Without SSL info, the summary has no certificate and an empty digest.
  trust->onCertificateError(ERR_CERT_DATE_INVALID, "https://site.test/", nullptr,
                            new FakeContinue(calls));
  EXPECT_EQ(sink->certificate.sha256, "");
  // Refusing cancels the request.
  questions.answer(sink->last, reply(false));
  sink->take = false;
  // A declined question cancels too, so only an explicit accept continues.
  trust->onCertificateError(ERR_CERT_DATE_INVALID, "https://site.test/", nullptr,
                            new FakeContinue(calls));
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"continue", "cancel", "cancel"}));
}

// Known digests of empty input and of "abc", of a 56-byte message whose padding needs a second
// 64-byte block, and of a million bytes spanning many blocks.
TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc", 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(sha256Hex(twoBlocks.data(), twoBlocks.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const std::string million(1000000, 'a');
  EXPECT_EQ(sha256Hex(million.data(), million.size()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace tavrel
