/*
 * Checks that utf8ToWide and wideToUtf8 invert each other on empty text, BMP text, a surrogate
 * pair and an embedded NUL, and that an invalid UTF-8 byte or a lone surrogate becomes the
 * replacement character.
 */
#include "WideText.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(WideTextTest, ConvertsBothWaysAndReplacesWhatIsNotText) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const Case roundTrips[] = {
      {"", L""},
      {"C:\\Users\\Zo\xc3\xab\\frames", L"C:\\Users\\Zo\u00eb\\frames"},
      {"\xd0\x9f\xd1\x91\xd1\x82\xd1\x80", L"\u041f\u0451\u0442\u0440"},
      {"\xf0\x9f\x98\x80 \xe6\x97\xa5", L"\U0001F600 \u65e5"},  // a surrogate pair, then BMP
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : roundTrips) {
    EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(wideToUtf8(c.wide), c.utf8) << c.utf8;
  }
  EXPECT_EQ(utf8ToWide("a\xff" "b"), L"a\ufffd" L"b");
  // A lone high surrogate with no low half after it cannot be encoded, so it is replaced rather
  // than dropped.
  EXPECT_EQ(wideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace tavrel
