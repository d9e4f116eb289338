// The drag commands' payloads: what a good one carries, that a bad one (a drop of nothing above
// all) is refused before anything is called, and the drag-start event's wire text.
#include "DragCommands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tavrel {
namespace {

TEST(DragCommandsTest, EnterCarriesPositionOperationsTextsAndFiles) {
  const DragEnter e = parseDragEnter(
      "12,-3,4,4294967295|https%3A%2F%2Fa.test%2Fx|A%20link|%E6%97%A5%7C||"
      "|%2Ftmp%2Fa%20b.txt|%2Ftmp%2Fc");
  EXPECT_EQ(e.x, 12);
  EXPECT_EQ(e.y, -3);
  EXPECT_EQ(e.modifiers, 4u);
  EXPECT_EQ(e.allowedOps, 4294967295u);  // DRAG_OPERATION_EVERY
  EXPECT_EQ(e.data.linkUrl, "https://a.test/x");
  EXPECT_EQ(e.data.linkTitle, "A link");
  EXPECT_EQ(e.data.fragmentText, "\xe6\x97\xa5|");
  EXPECT_EQ(e.data.fragmentHtml, "");
  ASSERT_EQ(e.data.filePaths.size(), 2u);
  EXPECT_EQ(e.data.filePaths[0], "/tmp/a b.txt");
  EXPECT_EQ(e.data.filePaths[1], "/tmp/c");
  // Text alone, with every trailing field empty, reads too.
  EXPECT_EQ(parseDragEnter("0,0,0,1|||hi||").data.fragmentText, "hi");

  const DragPoint over = parseDragPoint("5,6,0,17", true);
  EXPECT_EQ(over.x, 5);
  EXPECT_EQ(over.allowedOps, 17u);
  const DragPoint ended = parseDragPoint("-1,2,16", false);
  EXPECT_EQ(ended.x, -1);
  EXPECT_EQ(ended.flags, 16u);
}

TEST(DragCommandsTest, BadPayloadsAreRefused) {
  const char* const badEnters[] = {
      "",                          // nothing
      "1,2,0,1",                   // no data fields
      "1,2,0,1|||||",              // a drop of nothing
      "1,2,0,1||||",               // a field short
      "1,2,0|||hi||",              // no allowed operations
      "1,2,0,1,9|||hi||",          // a position field too many
      "a,2,0,1|||hi||",            // not a number
      "1,2,-1,1|||hi||",           // a signed modifier
      "1,2,0,1|||h%4||",           // broken escape
      "1,2,0,1|||hi|||",           // an empty path
  };
  for (const char* payload : badEnters) {
    EXPECT_THROW(parseDragEnter(payload), std::exception) << payload;
  }
  EXPECT_THROW(parseDragPoint("1,2,0", true), std::invalid_argument);
  EXPECT_THROW(parseDragPoint("1,2", false), std::invalid_argument);
  EXPECT_THROW(parseDragPoint("1,2,4294967296", false), std::out_of_range);
}

TEST(DragCommandsTest, StartDraggingPayloadEncodesTexts) {
  DragContent data;
  data.linkUrl = "https://a.test/?q=1|2";
  data.fragmentText = "two\nlines";
  EXPECT_EQ(startDraggingPayload(data, 17, 300, -4),
            "17,300,-4|https%3a%2f%2fa.test%2f%3fq%3d1%7c2||two%0alines||");
}

}  // namespace
}  // namespace tavrel
