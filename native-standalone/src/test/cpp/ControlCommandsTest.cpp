// The JSON line form of DevTools results and events: escapes and pieces.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControlCommands.h"
#include "PageCommands.h"

namespace tavrel {
namespace {

TEST(ControlCommandsTest, EscapesOnlyWhatBreaksALineAndReadsItBack) {
  const std::string json = "{\"a\":\"50% \xc3\xa9|x\"}\r\n{}";
  const std::string escaped = escapeJsonLine(json);
  EXPECT_EQ(escaped, "{\"a\":\"50%25 \xc3\xa9|x\"}%0d%0a{}");
  EXPECT_EQ(percentDecode(escaped), json);
}

TEST(ControlCommandsTest, PiecesNeverCutAnEscapeOrACharacter) {
  // "é" is two bytes, "%25" three: with pieces of 4 bytes no cut may fall inside either.
  const std::string text = "ab%25c\xc3\xa9\xc3\xa9%0a" + std::string(10, 'x');
  const std::vector<std::string> pieces = jsonLineChunks(text, 4);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 4u);
    EXPECT_FALSE(piece.empty());
    EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << "starts inside a character";
    const size_t percent = piece.rfind('%');
    EXPECT_TRUE(percent == std::string::npos || percent + 3 <= piece.size()) << piece;
    joined += piece;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(jsonLineChunks("", 4), std::vector<std::string>{""});
  EXPECT_EQ(jsonLineChunks("abcd", 4), std::vector<std::string>{"abcd"});
}

TEST(ControlCommandsTest, FrameRatesReadAsWholeNumbersOnly) {
  EXPECT_EQ(parseFrameRate("10"), 10);
  EXPECT_EQ(parseFrameRate("60"), 60);
  EXPECT_EQ(parseFrameRate("0"), 0);  // read; the client refuses it
  for (const char* bad : {"", "-1", "+5", " 5", "5 ", "1.5", "1e2", "1000", "99999999999", "x"})
    EXPECT_THROW(parseFrameRate(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace tavrel
