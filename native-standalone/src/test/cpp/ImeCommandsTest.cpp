// The input-method commands' payloads: what a good one carries, and that a bad one is refused
// before anything is called. And the composition-range event's wire text.
#include "ImeCommands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "PageCommands.h"

namespace tavrel {
namespace {

TEST(ImeCommandsTest, GoodPayloadsCarryTextRangesAndUnderlines) {
  const ImeComposition c =
      parseImeComposition("%E3%81%AB%E3%81%BB%E3%82%93|-1,-1|3,3|0,3,-16777216,0,t|1,2,5,6,f");
  EXPECT_EQ(c.text, "\xe3\x81\xab\xe3\x81\xbb\xe3\x82\x93");
  EXPECT_TRUE(c.replacement == CefRange::InvalidRange());
  EXPECT_TRUE(c.selection == CefRange(3, 3));
  ASSERT_EQ(c.underlines.size(), 2u);
  EXPECT_EQ(c.underlines[0].range.from, 0u);
  EXPECT_EQ(c.underlines[0].range.to, 3u);
  EXPECT_EQ(c.underlines[0].color, 0xFF000000u);
  EXPECT_EQ(c.underlines[0].thick, 1);
  EXPECT_EQ(c.underlines[1].background_color, 6u);
  EXPECT_EQ(c.underlines[1].thick, 0);
  // An empty composition text (it ends the composition) reads too.
  EXPECT_EQ(parseImeComposition("|-1,-1|0,0").text, "");

  const ImeCommit commit = parseImeCommit("%E6%97%A5%E6%9C%AC|2,4|-1");
  EXPECT_EQ(commit.text, "\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_TRUE(commit.replacement == CefRange(2, 4));
  EXPECT_EQ(commit.relativeCursorPos, -1);
  EXPECT_TRUE(parseImeFinish("t"));
  EXPECT_FALSE(parseImeFinish("f"));
}

TEST(ImeCommandsTest, BadPayloadsAreRefused) {
  const char* const badCompositions[] = {
      "",                         // nothing
      "abc",                      // no ranges
      "abc|-1,-1",                // no selection
      "a%4|-1,-1|0,0",            // broken escape
      "abc|1|0,0",                // one end
      "abc|-1,-1|0,0,0",          // three ends
      "abc|2,1|0,0",              // backwards
      "abc|-1,3|0,0",             // half none
      "abc|-1,-1|x,0",            // not a number
      "abc|-1,-1|0,99999999999",  // out of int range
      "abc|-1,-1|0,0|0,1,2,3",    // short underline
      "abc|-1,-1|0,0|0,1,2,3,x",  // thick neither t nor f
  };
  for (const char* payload : badCompositions)
    EXPECT_ANY_THROW(parseImeComposition(payload)) << payload;
  const char* const badCommits[] = {"", "abc", "abc|-1,-1", "abc|-1,-1|x", "abc|0,0|1|2"};
  for (const char* payload : badCommits)
    EXPECT_ANY_THROW(parseImeCommit(payload)) << payload;
  for (const char* payload : {"", "true", "T", "tt"})
    EXPECT_ANY_THROW(parseImeFinish(payload)) << payload;
}

TEST(ImeCommandsTest, TheRangeEventGoesOnlyToASubscribedHost) {
  std::istringstream input;
  std::ostringstream output;
  std::ostringstream diagnostics;
  MessageChannel channel(input, output, diagnostics);
  RemoteBrowserEvents events(channel, "7");
  const std::vector<CefRect> bounds{CefRect(20, 24, 24, 28), CefRect(44, 24, 24, 28)};
  events.onImeCompositionRangeChanged(CefRange(0, 2), bounds);
  EXPECT_EQ(output.str(), "");
  events.subscribe("ime");
  events.onImeCompositionRangeChanged(CefRange(0, 2), bounds);
  events.onImeCompositionRangeChanged(CefRange::InvalidRange(), {});
  const std::string sent = output.str();
  EXPECT_NE(sent.find("browser_onImeCompositionRangeChanged_7|0,2|20,24,24,28|44,24,24,28\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("browser_onImeCompositionRangeChanged_7|-1,-1\n"), std::string::npos) << sent;
}

}  // namespace
}  // namespace tavrel
