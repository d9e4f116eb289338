// Cookies in the stand-in: the rules both engines share, and CefCookieManager over the synthetic
// engine's store.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "engine/CookieRules.h"
#include "include/cef_cookie.h"

namespace cefstandin {
namespace browsertest {
namespace {

// Builds a cookie whose value is always "v"; every other field keeps CookieData's default, so the
// cases differ only in name, domain, path and the flags a case sets itself.
CookieData cookie(const std::string& name, const std::string& domain, const std::string& path) {
  CookieData c;
  c.name = name;
  c.value = "v";
  c.domain = domain;
  c.path = path;
  return c;
}

// parseCookieUrl must reject malformed URLs and normalise good ones. cookieSentTo and
// cookieDeletedBy decide by domain, path, flags and expiry. cookieFieldsAllowed rejects separators
// and control characters.
TEST(CookieRulesTest, UrlsAndWhichCookiesTheySeeOrDelete) {
  CookieUrl url;
  // In order, these are refused: empty text, no scheme, an empty scheme, no host, a space in the
  // host, a scheme starting with a digit, a non-numeric port, and a newline.
  for (const char* bad : {"", "example.test", "://x", "http://", "http:// x", "1http://x",
                          "http://x:8a/", "http://x\n/"})
    EXPECT_FALSE(parseCookieUrl(bad, url)) << bad;
  // Scheme and host come back lower case. The user info and port are dropped from the host, and
  // the query and fragment from the path.
  ASSERT_TRUE(parseCookieUrl("HTTPS://User@Sub.Example.TEST:8443/a/b?q#f", url));
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.host, "sub.example.test");
  EXPECT_EQ(url.path, "/a/b");

  struct Case {
    CookieData cookie;
    bool sent;
  };
  CookieData secure = cookie("s", "sub.example.test", "/");
  secure.secure = true;
  CookieData httpOnly = cookie("h", "sub.example.test", "/");
  httpOnly.httpOnly = true;
  CookieData expired = cookie("e", "sub.example.test", "/");
  expired.hasExpires = true;
  expired.expires = 1;
  // A host cookie of the parent "example.test" does not reach the subdomain, but the leading-dot
  // domain ".example.test" does. ".ample.test" ends the host as text but not at a label boundary,
  // so it does not. Path "/a" is a segment prefix of "/a/b", while "/a/bb" and "/a/b/c" are not. A
  // secure cookie goes over https, and expiry 1 lies before now.
  const Case cases[] = {
      {cookie("host", "sub.example.test", "/"), true},
      {cookie("other host", "example.test", "/"), false},  // a host cookie of the parent
      {cookie("domain", ".example.test", "/"), true},
      {cookie("suffix only", ".ample.test", "/"), false},
      {cookie("path", "sub.example.test", "/a"), true},
      {cookie("path prefix", "sub.example.test", "/a/b/c"), false},
      {cookie("not a segment", "sub.example.test", "/a/bb"), false},
      {secure, true},
      {httpOnly, false},
      {expired, false},
  };
  const int64_t now = cookieClockNow();
  for (const Case& c : cases)
    EXPECT_EQ(cookieSentTo(c.cookie, url, false, now), c.sent) << c.cookie.name;
  // The third argument lets httpOnly cookies through. Even with it, the secure cookie is not sent
  // to a plain http URL.
  EXPECT_TRUE(cookieSentTo(httpOnly, url, true, now));
  CookieUrl plain;
  ASSERT_TRUE(parseCookieUrl("http://sub.example.test/", plain));
  EXPECT_FALSE(cookieSentTo(secure, plain, true, now));

  // A URL alone deletes the host's own cookies; with a name the domain cookies it sees too.
  EXPECT_TRUE(cookieDeletedBy(cookie("a", "sub.example.test", "/x"), &url, ""));
  EXPECT_FALSE(cookieDeletedBy(cookie("a", ".example.test", "/"), &url, ""));
  EXPECT_TRUE(cookieDeletedBy(cookie("a", ".example.test", "/"), &url, "a"));
  EXPECT_FALSE(cookieDeletedBy(cookie("b", ".example.test", "/"), &url, "a"));
  // With a null URL and no name, any cookie is deleted, wherever its domain.
  EXPECT_TRUE(cookieDeletedBy(cookie("a", "elsewhere.test", "/"), nullptr, ""));

  // Names that are empty, or that hold ';', '=', a newline or an embedded NUL, are refused. The
  // length-3 constructor keeps the NUL, which a plain literal would cut off.
  for (const std::string& name :
       {std::string(), std::string("a;b"), std::string("a=b"), std::string("a\nb"),
        std::string("a\0b", 3)})
    EXPECT_FALSE(cookieFieldsAllowed(cookie(name, "", "/"))) << name;
  // Values with ';' or '\r' are refused as well.
  CookieData badValue = cookie("n", "", "/");
  badValue.value = "x;y";
  EXPECT_FALSE(cookieFieldsAllowed(badValue));
  badValue.value = "x\ry";
  EXPECT_FALSE(cookieFieldsAllowed(badValue));
}

// Records each visited cookie as "name=value@domainpath" and asks for its deletion when
// `deleteAll` is set. Returning true keeps the visit going.
class Visitor : public CefCookieVisitor {
 public:
  bool Visit(const CefCookie& c, int, int, bool& deleteCookie) override {
    seen.push_back(CefString(&c.name).ToString() + "=" + CefString(&c.value).ToString() + "@" +
                   CefString(&c.domain).ToString() + CefString(&c.path).ToString());
    deleteCookie = deleteAll;
    return true;
  }
  std::vector<std::string> seen;
  bool deleteAll = false;
  IMPLEMENT_REFCOUNTING(Visitor);
};

// `result` stays -1 until the callback runs, so the test can pump until it becomes 0 or 1.
class SetResult : public CefSetCookieCallback {
 public:
  void OnComplete(bool success) override { result = success ? 1 : 0; }
  int result = -1;
  IMPLEMENT_REFCOUNTING(SetResult);
};

// `count` stays -1 until the callback runs, so the test can pump until it is set.
class DeleteResult : public CefDeleteCookiesCallback {
 public:
  void OnComplete(int deleted) override { count = deleted; }
  int count = -1;
  IMPLEMENT_REFCOUNTING(DeleteResult);
};

using BrowserCookiesTest = BrowserTest;

TEST_F(BrowserCookiesTest, ManagerSetsVisitsAndDeletesTheEngineStore) {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  ASSERT_TRUE(manager);
  // Waits for the set callback and returns whether the store accepted the cookie.
  auto set = [&](const std::string& url, const std::string& name, const std::string& value,
                 const std::string& domain, const std::string& path) {
    CefCookie c;
    CefString(&c.name) = name;
    CefString(&c.value) = value;
    CefString(&c.domain) = domain;
    CefString(&c.path) = path;
    CefRefPtr<SetResult> result(new SetResult());
    EXPECT_TRUE(manager->SetCookie(url, c, result));
    EXPECT_TRUE(pumpUntil([&] { return result->result >= 0; }));
    return result->result == 1;
  };
  auto visit = [&](const std::string& url) {
    CefRefPtr<Visitor> visitor(new Visitor());
    EXPECT_TRUE(url.empty() ? manager->VisitAllCookies(visitor)
                            : manager->VisitUrlCookies(url, true, visitor));
    // Waits until the visitor's only remaining reference is the test's own, taken as the manager
    // having finished visiting. This pumpUntil result is not checked.
    pumpUntil([&] { return visitor->HasOneRef(); });
    return visitor->seen;
  };
  // An empty domain gives a host cookie of "a.example.test", and an empty path is stored as "/".
  // The domain "example.test" is stored as ".example.test", as the later listings show.
  EXPECT_TRUE(set("https://a.example.test/", "host", "1", "", ""));
  EXPECT_TRUE(set("https://a.example.test/", "deep", "2", "", "/x/y"));
  EXPECT_TRUE(set("https://b.example.test/", "shared", "3", "example.test", "/"));
  EXPECT_TRUE(set("https://a.example.test/", "host", "4", "", ""));  // replaces the first
  // These are refused: a value holding ';', and a domain that is not the URL host or a parent of
  // it.
  EXPECT_FALSE(set("https://a.example.test/", "bad", "x;y", "", ""));
  EXPECT_FALSE(set("https://a.example.test/", "foreign", "5", "other.test", ""));
  CefCookie any;
  CefString(&any.name) = "n";
  // A URL that does not parse fails at once, with no callback.
  EXPECT_FALSE(manager->SetCookie("not a url", any, nullptr));

  // Only three cookies remain, because the second "host" replaced the first and the two refused
  // cookies were never stored.
  EXPECT_EQ(visit(""), (std::vector<std::string>{"deep=2@a.example.test/x/y",
                                                  "host=4@a.example.test/",
                                                  "shared=3@.example.test/"}));
  // From b.example.test only the domain cookie is visible. The a.example.test host cookies stay
  // hidden even though path /x/y would match "deep".
  EXPECT_EQ(visit("https://b.example.test/x/y"),
            (std::vector<std::string>{"shared=3@.example.test/"}));

  CefRefPtr<DeleteResult> deleted(new DeleteResult());
  EXPECT_TRUE(manager->DeleteCookies("https://a.example.test/", "", deleted));
  ASSERT_TRUE(pumpUntil([&] { return deleted->count >= 0; }));
  // The URL with no name removes the two host cookies of a.example.test and leaves the shared
  // domain cookie.
  EXPECT_EQ(deleted->count, 2);
  EXPECT_EQ(visit(""), (std::vector<std::string>{"shared=3@.example.test/"}));
  EXPECT_FALSE(manager->DeleteCookies("no url", "", nullptr));
}

}  // namespace
}  // namespace browsertest
}  // namespace cefstandin
