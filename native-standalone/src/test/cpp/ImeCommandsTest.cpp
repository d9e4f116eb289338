// The input-method commands' payloads: what a good one carries, and that a bad one is refused
// before anything is called. And the composition-range event's wire text.
#include "ImeCommands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

class NoFrames : public CefRenderHandler {
 public:
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 1, 1); }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int)
      override {}
  IMPLEMENT_REFCOUNTING(NoFrames);
};

// Through the channel: a bad payload is answered with an error, a good one with success (a client
// without a browser takes the calls and does nothing).
TEST(ImeCommandsTest, TheChannelAnswersBadPayloadsWithAnError) {
  std::istringstream input(
      ":1|browser_ime-set-composition_7|abc|2,1|0,0\n"
      ":2|browser_ime-commit-text_7|abc\n"
      ":3|browser_ime-finish-composing-text_7|x\n"
      ":4|browser_ime-set-composition_7|%E3%81%AB|-1,-1|1,1|0,1,0,0,f\n"
      ":5|browser_ime-commit-text_7|%E6%97%A5|-1,-1|0\n"
      ":6|browser_ime-finish-composing-text_7|t\n"
      ":7|browser_ime-cancel-composition_7|\n");
  std::ostringstream output;
  std::ostringstream diagnostics;
  MessageChannel channel(input, output, diagnostics);
  CefRefPtr<BrowserClient> client = new BrowserClient(new NoFrames());
  registerImeCommands(channel, "7", client);
  channel.readLoop();
  std::istringstream answers(output.str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(answers, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << output.str();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(lines[i].rfind(">!" + std::to_string(i + 1) + "|", 0), 0u) << lines[i];
  for (int i = 3; i < 7; ++i)
    EXPECT_EQ(lines[i], ">" + std::to_string(i + 1) + "|") << lines[i];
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
