// The browser core's cookie access: the input it refuses before CEF sees it, and a round trip
// through the stand-in's synthetic cookie store.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClientFixture.h"
#include "CookieAccess.h"

namespace tavrel {
namespace clienttest {
namespace {

// Builds a cookie with only a name and a value, "v" unless given; every other field keeps
// CookieValues' defaults.
CookieValues named(const std::string& name, const std::string& value = "v") {
  CookieValues c;
  c.name = name;
  c.value = value;
  return c;
}

TEST(CookieAccessTest, RefusesUrlsAndCookiesCefWouldRefuse) {
  // The refused URLs: no scheme, no host, an empty scheme, a space, CR LF, an embedded NUL (the
  // 12-byte string keeps it) and a scheme starting with a digit.
  for (const std::string& url :
       {std::string("example.test"), std::string("http://"), std::string("://host"),
        std::string("http://host/a b"), std::string("http://host/\r\n"),
        std::string("http://ho\0st/", 12), std::string("9p://host")})
    EXPECT_THROW(checkCookieUrl(url, true), std::invalid_argument) << url;
  // The second argument permits an empty URL: it is refused with false and accepted with true.
  EXPECT_THROW(checkCookieUrl("", false), std::invalid_argument);
  EXPECT_NO_THROW(checkCookieUrl("", true));
  EXPECT_NO_THROW(checkCookieUrl("https://a.example.test:8443/x?y", false));

  CookieValues badDomain = named("n");
  badDomain.domain = "a.test;b";
  CookieValues badPath = named("n");
  badPath.path = "/\n";
  CookieValues badSameSite = named("n");
  badSameSite.sameSite = 4;
  CookieValues badPriority = named("n");
  badPriority.priority = 2;
  // Refused: an empty name; ';', '=' or CR in the name; ';', LF or NUL in the value; plus the bad
  // domain, the bad path, sameSite 4 and priority 2.
  const CookieValues bad[] = {named(""),          named("a;b"),       named("a=b"),
                              named("a\r"),        named("a", "x;y"),  named("a", "x\ny"),
                              named("a", std::string("x\0y", 3)),      badDomain,
                              badPath,             badSameSite,        badPriority};
  for (const CookieValues& c : bad)
    EXPECT_THROW(checkCookie(c), std::invalid_argument) << c.name.size();
  // Spaces, '=', quotes and non-ASCII bytes in a value are allowed.
  EXPECT_NO_THROW(checkCookie(named("session", "a b=c\"\xc3\xa9")));
}

using CookieAccessBrowserTest = BrowserClientTest;

TEST_F(CookieAccessBrowserTest, SetVisitDeleteAndFlushAnswerOnceAndBadInputChangesNothing) {
  struct Visit {
    bool done = false;
    bool ok = false;
    std::vector<CookieValues> cookies;
  };
  // Runs a visit and pumps until its callback has fired once.
  auto visit = [&](const std::string& url) {
    Visit v;
    CookieAccess::visit(url, true, [&v](bool ok, std::vector<CookieValues> cookies) {
      v = {true, ok, std::move(cookies)};
    });
    EXPECT_TRUE(pumpUntil([&] { return v.done; }));
    return v;
  };
  auto set = [&](const std::string& url, const CookieValues& cookie) {
    // -1 marks no answer yet; the callback stores 0 or 1.
    int result = -1;
    CookieAccess::set(url, cookie, [&result](bool ok) { result = ok; });
    EXPECT_TRUE(pumpUntil([&] { return result >= 0; }));
    return result == 1;
  };
  EXPECT_TRUE(set("https://a.example.test/", named("first", "1")));
  CookieValues scoped = named("second", "2");
  scoped.path = "/deep";
  scoped.httpOnly = true;
  EXPECT_TRUE(set("https://a.example.test/", scoped));
  EXPECT_TRUE(set("https://b.example.test/", named("third", "3")));

  // Bad input throws before anything reaches the store; the visit below still finds just the three
  // cookies set above.
  EXPECT_THROW(CookieAccess::set("https://a.example.test/", named("x;y"), [](bool) {}),
               std::invalid_argument);
  EXPECT_THROW(CookieAccess::set("no url", named("x"), [](bool) {}), std::invalid_argument);
  EXPECT_THROW(CookieAccess::remove("", "a=b", [](bool, int) {}), std::invalid_argument);

  const Visit all = visit("");
  ASSERT_TRUE(all.ok);
  ASSERT_EQ(all.cookies.size(), 3u);
  EXPECT_EQ(all.cookies[0].name, "second");  // the longest path first
  EXPECT_TRUE(all.cookies[0].httpOnly);
  EXPECT_NE(all.cookies[0].creation, 0);
  const Visit a = visit("https://a.example.test/");
  ASSERT_EQ(a.cookies.size(), 1u);
  EXPECT_EQ(a.cookies[0].value, "1");

  int deleted = -1;
  // An empty name removes every cookie for the URL. The count is 2 and includes the "/deep"
  // cookie, though the visit of "/" found only "first".
  CookieAccess::remove("https://a.example.test/", "", [&deleted](bool ok, int count) {
    deleted = ok ? count : -2;
  });
  ASSERT_TRUE(pumpUntil([&] { return deleted != -1; }));
  EXPECT_EQ(deleted, 2);
  // Only "third" on b.example.test is left.
  EXPECT_EQ(visit("").cookies.size(), 1u);

  bool flushed = false;
  CookieAccess::flush([&flushed](bool ok) { flushed = ok; });
  EXPECT_TRUE(pumpUntil([&] { return flushed; }));
}

}  // namespace
}  // namespace clienttest
}  // namespace tavrel
