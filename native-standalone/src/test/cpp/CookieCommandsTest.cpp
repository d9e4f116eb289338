// Cookies on the line: the fields of one cookie, read back whole, and what is refused.
#include <string>

#include <gtest/gtest.h>

#include "CookieCommands.h"

namespace tavrel {
namespace {

// Sets every field of one cookie, reads the line back and compares each field, then checks that
// malformed lines throw.
TEST(CookieCommandsTest, FieldsCarryEveryValueAndRefuseWhatDoesNotRead) {
  CookieValues c;
  // The name's comma and the value's '|', '%', space and two-byte é must all be escaped so the
  // fields still split and decode to the same bytes.
  c.name = "sess,ion";
  c.value = "a|b%c \xc3\xa9";
  c.domain = ".example.test";
  c.path = "/x";
  c.secure = true;
  c.httpOnly = true;
  // These values need more than 32 bits, and creation and lastAccess differ by one, so a truncated
  // or swapped field would show.
  c.creation = 13300000000000000;
  c.lastAccess = 13300000000000001;
  c.hasExpires = true;
  c.expires = 13400000000000000;
  c.sameSite = 2;
  c.priority = -1;
  const std::string line = cookieFields(c);
  EXPECT_EQ(line.find('|'), std::string::npos);
  EXPECT_EQ(line.find("a|b"), std::string::npos) << "values are encoded";
  const CookieValues back = parseCookieFields(line);
  EXPECT_EQ(back.name, c.name);
  EXPECT_EQ(back.value, c.value);
  EXPECT_EQ(back.domain, c.domain);
  EXPECT_EQ(back.path, c.path);
  EXPECT_TRUE(back.secure && back.httpOnly && back.hasExpires);
  EXPECT_EQ(back.creation, c.creation);
  EXPECT_EQ(back.lastAccess, c.lastAccess);
  EXPECT_EQ(back.expires, c.expires);
  EXPECT_EQ(back.sameSite, 2);
  EXPECT_EQ(back.priority, -1);

  // Refused: an empty line, too few fields, one field too many, a broken escape, and a word,
  // trailing text or a letter where a number belongs.
  for (const std::string& bad :
       {std::string(""), std::string("a,b,c"), line + ",x", std::string("%zz,v,,/,f,f,0,0,f,0,0,0"),
        std::string("n,v,,/,f,f,zero,0,f,0,0,0"), std::string("n,v,,/,f,f,0,0,f,1x,0,0"),
        std::string("n,v,,/,f,f,0,0,f,0,x,0")})
    EXPECT_ANY_THROW(parseCookieFields(bad)) << bad;
}

}  // namespace
}  // namespace tavrel
