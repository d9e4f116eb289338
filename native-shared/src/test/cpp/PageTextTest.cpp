// Page text capped for log lines and events: cut at a character boundary and marked.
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

TEST(PageTextTest, EventTextIsCappedAndMarked) {
  const CefString short16(std::string("Title \xE2\x82\xAC"));
  EXPECT_EQ(pageTextForEvent(short16).ToString(), short16.ToString());
  // Three-byte characters: the cap falls inside one, which is left out whole.
  std::string euros;
  for (int i = 0; i < 30000; ++i)
    euros += "\xE2\x82\xAC";
  EXPECT_EQ(pageTextForEvent(CefString(euros)).ToString(),
            euros.substr(0, kPageTextEventBytes / 3 * 3) + "... (cut, 90000 bytes)");
  const std::string ascii(5 << 20, 't');
  EXPECT_EQ(pageTextForEvent(CefString(ascii)).ToString(),
            ascii.substr(0, kPageTextEventBytes) + "... (cut, 5242880 bytes)");
  const std::string exact(kPageTextEventBytes, 'e');
  EXPECT_EQ(pageTextForEvent(CefString(exact)).ToString(), exact);
}

TEST(PageTextTest, ListsOfTextAreCappedTogether) {
  const std::vector<CefString> few = {CefString(".png"), CefString("image/*")};
  EXPECT_EQ(pageTextsForEvent(few), few);
  // 100 entries of 1 KiB: 64 fit, the 65th is where the list is cut and marked.
  std::vector<CefString> many(100, CefString(std::string(1024, 'a')));
  std::vector<CefString> capped = pageTextsForEvent(many);
  ASSERT_EQ(capped.size(), 65u);
  EXPECT_EQ(capped[63].ToString(), std::string(1024, 'a'));
  EXPECT_EQ(capped[64].ToString(), "... (cut, 102400 bytes)");
  // One huge entry is cut itself.
  capped = pageTextsForEvent({CefString(".a"), CefString(std::string(800000, 'b'))});
  ASSERT_EQ(capped.size(), 2u);
  EXPECT_EQ(capped[1].ToString(),
            std::string(kPageTextEventBytes - 2, 'b') + "... (cut, 800002 bytes)");
}

}  // namespace
}  // namespace tavrel
