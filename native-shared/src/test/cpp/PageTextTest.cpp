// Page text capped for log lines and events: cut at a character boundary, and marked in logs.
#include "PageText.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(PageTextTest, CutsNeverSplitACharacter) {
  const std::string euro = "\xE2\x82\xAC";       // 3 bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
  struct Case {
    std::string text;
    size_t maxBytes;
    std::string expected;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"", 0, ""},
      {"a" + euro, 3, "a"},  // the euro sign would need bytes 2-4
      {"a" + euro, 4, "a" + euro},
      {"ab" + euro, 3, "ab"},
      {smile + smile, 7, smile},
      {smile, 3, ""},
      {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},  // é é
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.maxBytes));
    EXPECT_EQ(cutAtCharacter(c.text, c.maxBytes), c.expected);
  }
}

TEST(PageTextTest, LogTextIsWholeOrCutAndMarked) {
  const std::string fits(kLoggedPageTextBytes, 'x');
  EXPECT_EQ(pageTextForLog(fits), fits);
  // One euro sign straddling the limit goes whole into the cut part.
  const std::string huge =
      std::string(kLoggedPageTextBytes - 1, 'x') + "\xE2\x82\xAC" + std::string(1 << 20, 'y');
  EXPECT_EQ(pageTextForLog(huge), std::string(kLoggedPageTextBytes - 1, 'x') + "... (cut, " +
                                      std::to_string(huge.size()) + " bytes)");
  EXPECT_EQ(pageTextForLog(CefString(huge)), pageTextForLog(huge));
}

TEST(PageTextTest, EventTextIsCappedWithoutMarker) {
  const CefString short16(std::string("Title \xE2\x82\xAC"));
  EXPECT_EQ(pageTextForEvent(short16).ToString(), short16.ToString());
  // Three-byte characters: the cap falls inside one, which is left out whole.
  std::string euros;
  for (int i = 0; i < 30000; ++i)
    euros += "\xE2\x82\xAC";
  const std::string capped = pageTextForEvent(CefString(euros)).ToString();
  EXPECT_EQ(capped.size(), kPageTextEventBytes / 3 * 3);
  EXPECT_EQ(capped, euros.substr(0, capped.size()));
  const std::string ascii(5 << 20, 't');
  EXPECT_EQ(pageTextForEvent(CefString(ascii)).ToString(), ascii.substr(0, kPageTextEventBytes));
}

}  // namespace
}  // namespace tavrel
