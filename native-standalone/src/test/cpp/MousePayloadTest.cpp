// The mouse payloads: the original fields mean what they meant, the trailing button and modifiers
// are optional, and a bad payload fails with the exception the channel answers for it.
#include "MousePayload.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "MessageChannel.h"

namespace tavrel {
namespace {

// A click payload reads x, y, mouse-up flag and click count, then an optional button (0 left, 1
// middle, 2 right, left when absent) and optional modifiers (0 when absent). A move reads x, y and
// a leave flag plus optional modifiers. A wheel reads four fields, the third and fourth being the
// deltas, plus optional modifiers.
TEST(MousePayloadTest, OriginalPayloadsKeepTheirMeaningAndTrailingFieldsAreRead) {
  const MouseClickPayload old = parseMouseClickPayload("5,6,t,2");
  EXPECT_EQ(old.x, 5);
  EXPECT_EQ(old.y, 6);
  EXPECT_TRUE(old.mouseUp);
  EXPECT_EQ(old.clickCount, 2);
  EXPECT_EQ(old.button, MBT_LEFT);
  EXPECT_EQ(old.modifiers, 0u);
  const MouseClickPayload middle = parseMouseClickPayload("5,6,f,1,1");
  EXPECT_EQ(middle.button, MBT_MIDDLE);
  EXPECT_EQ(middle.modifiers, 0u);
  // Negative coordinates are kept, and modifiers take the full unsigned 32-bit range.
  const MouseClickPayload right = parseMouseClickPayload("-5,6,f,1,2,4294967295");
  EXPECT_EQ(right.x, -5);
  EXPECT_EQ(right.button, MBT_RIGHT);
  EXPECT_EQ(right.modifiers, 4294967295u);

  const MouseMovePayload move = parseMouseMovePayload("10,20,f");
  EXPECT_EQ(move.x, 10);
  EXPECT_EQ(move.y, 20);
  EXPECT_FALSE(move.mouseLeave);
  EXPECT_EQ(move.modifiers, 0u);
  EXPECT_EQ(parseMouseMovePayload("10,20,t,2").modifiers, 2u);
  EXPECT_TRUE(parseMouseMovePayload("10,20,t,2").mouseLeave);

  const MouseWheelPayload wheel = parseMouseWheelPayload("100,100,0,-120");
  EXPECT_EQ(wheel.deltaX, 0);
  EXPECT_EQ(wheel.deltaY, -120);
  EXPECT_EQ(wheel.modifiers, 0u);
  EXPECT_EQ(parseMouseWheelPayload("1,2,-120,0,2").modifiers, 2u);
}

// The button field reads as an int and is then range-checked, so "right" fails as "invalid stoi
// argument" while 3 and -1 fail the 0-2 check. Modifiers read as unsigned 32-bit, so "-2" and
// 4294967296 are out of range and "shift" or "x" are invalid. A missing required field fails on
// the count, naming the payload kind.
TEST(MousePayloadTest, BadPayloadsThrowWhatTheChannelAnswers) {
  struct Case {
    std::function<void()> parse;
    bool outOfRange;
    const char* message;
  };
  const Case cases[] = {
      {[] { parseMouseClickPayload("5,6,t"); }, false, "mouse click: expected 4 fields, got 3"},
      {[] { parseMouseClickPayload("5,6,t,1,3"); }, false, "mouse button must be 0, 1 or 2: 3"},
      {[] { parseMouseClickPayload("5,6,t,1,-1"); }, false, "mouse button must be 0, 1 or 2: -1"},
      {[] { parseMouseClickPayload("5,6,t,1,right"); }, false, "invalid stoi argument"},
      {[] { parseMouseClickPayload("5,6,t,1,0,shift"); }, false, "invalid stoul argument"},
      {[] { parseMouseClickPayload("5,6,t,1,0,-2"); }, true, "stoul argument out of range"},
      {[] { parseMouseMovePayload("5,6,f,4294967296"); }, true, "stoul argument out of range"},
      {[] { parseMouseMovePayload("a,2,f"); }, false, "invalid stoi argument"},
      {[] { parseMouseWheelPayload("1,2,3"); }, false, "mouse wheel: expected 4 fields, got 3"},
      {[] { parseMouseWheelPayload("1,2,3,4,x"); }, false, "invalid stoul argument"},
  };
  for (const Case& c : cases) {
    // The parsing lambdas print nothing useful, so the expected message labels each trace.
    SCOPED_TRACE(c.message);
    try {
      c.parse();
      ADD_FAILURE() << "accepted";
    } catch (const std::out_of_range& e) {
      EXPECT_TRUE(c.outOfRange);
      EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.outOfRange);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace tavrel
