#include "FrameWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"

namespace tavrel {
namespace {

using testing::TempDir;

// A frame of w x h pixels whose pixel i holds `seed` + i, so any misplaced byte shows.
std::vector<uint8_t> pattern(int w, int h, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = seed + static_cast<uint32_t>(i);
  std::vector<uint8_t> bytes(px.size() * 4);
  std::memcpy(bytes.data(), px.data(), bytes.size());
  return bytes;
}

// Paints `rect` of `frame` (w wide) with `value`.
void fill(std::vector<uint8_t>& frame, int w, const CefRect& rect, uint32_t value) {
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    for (int x = rect.x; x < rect.x + rect.width; ++x)
      std::memcpy(&frame[(static_cast<size_t>(y) * w + x) * 4], &value, 4);
}

bool fileStartsWith(const std::string& file, const std::vector<uint8_t>& frame) {
  const std::vector<uint8_t> bytes = TempDir::readFile(file);
  return bytes.size() >= frame.size() && std::equal(frame.begin(), frame.end(), bytes.begin());
}

TEST(FrameWriterTest, ClippingKeepsOnlyWhatLiesInTheFrame) {
  const std::vector<CefRect> dirty = {{-5, -5, 10, 10}, {90, 40, 20, 20}, {10, 10, 0, 5},
                                      {200, 0, 5, 5},  {3, 4, 5, 6},     {0x7FFFFFF0, 1, 0x7FFFFFF0, 1}};
  const std::vector<CefRect> expected = {{0, 0, 5, 5}, {90, 40, 10, 10}, {3, 4, 5, 6}};
  EXPECT_EQ(clipToFrame(dirty, 100, 50), expected);
}

// Many small changes written as rectangles leave the file holding exactly the frame a whole-frame
// writer leaves; a new size, a popup and a frame the host did not take go in whole.
TEST(FrameWriterTest, RectanglesLeaveTheSameFileAsWholeFrames) {
  TempDir dir;
  const std::string changedFile = dir.writeFile("changed", {});
  const std::string wholeFile = dir.writeFile("whole", {});
  constexpr uint32_t kSize = 300 * 200 * 4;
  FrameWriter changed("1", changedFile, kSize);
  FrameWriter whole("2", wholeFile, kSize);
  int w = 200, h = 100;
  std::vector<uint8_t> frame = pattern(w, h, 7);
  std::string rects;
  ASSERT_TRUE(changed.write(frame.data(), w, h, true, {{0, 0, w, h}}, true, rects));
  EXPECT_EQ(rects, ",0,0,200,100");

  std::mt19937 random(42);
  for (int i = 0; i < 200; ++i) {
    if (i == 120) {  // a resize: the whole new frame
      w = 300;
      h = 200;
      frame = pattern(w, h, 1000);
      ASSERT_TRUE(changed.write(frame.data(), w, h, true, {{5, 5, 1, 1}}, true, rects));
      EXPECT_EQ(rects, ",0,0,300,200");
      ASSERT_TRUE(whole.write(frame.data(), w, h, true, {}, false, rects));
      EXPECT_EQ(rects, "");
      continue;
    }
    std::vector<CefRect> dirty;
    for (int n = 0; n < 1 + i % 3; ++n) {
      const int rw = 1 + static_cast<int>(random() % (i % 10 == 0 ? w : 24));
      const int rh = 1 + static_cast<int>(random() % 24);
      const CefRect r(static_cast<int>(random() % (w - rw + 1)),
                      static_cast<int>(random() % (h - rh + 1)), rw, rh);
      fill(frame, w, r, 0xFF000000u | static_cast<uint32_t>(random()));
      dirty.push_back(r);
    }
    std::string expected;
    for (const CefRect& r : dirty) {
      expected += "," + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                  std::to_string(r.width) + "," + std::to_string(r.height);
    }
    ASSERT_TRUE(changed.write(frame.data(), w, h, true, dirty, true, rects));
    EXPECT_EQ(rects, expected) << "frame " << i;
    ASSERT_TRUE(whole.write(frame.data(), w, h, true, dirty, false, rects));
    ASSERT_TRUE(fileStartsWith(changedFile, frame)) << "frame " << i;
    ASSERT_TRUE(fileStartsWith(wholeFile, frame)) << "frame " << i;
  }

  // Not a base for rectangles: a popup's pixels, a frame the host did not take.
  std::vector<uint8_t> popup = pattern(10, 10, 5);
  ASSERT_TRUE(changed.write(popup.data(), 10, 10, false, {{0, 0, 10, 10}}, true, rects));
  ASSERT_TRUE(changed.write(frame.data(), w, h, true, {{1, 1, 2, 2}}, true, rects));
  EXPECT_EQ(rects, ",0,0,300,200");
  changed.frameNotTaken();
  ASSERT_TRUE(changed.write(frame.data(), w, h, true, {{1, 1, 2, 2}}, true, rects));
  EXPECT_EQ(rects, ",0,0,300,200");
  EXPECT_TRUE(fileStartsWith(changedFile, frame));
}

// A new file takes the next frame whole; a file that cannot be mapped leaves the old one in use.
TEST(FrameWriterTest, ReplacedFileGetsTheNextFrameWhole) {
  TempDir dir;
  const std::string first = dir.writeFile("first", {});
  const std::string second = dir.writeFile("second", {});
  FrameWriter writer("4", first, 16 * 16 * 4);
  std::vector<uint8_t> frame = pattern(16, 16, 3);
  std::string rects;
  ASSERT_TRUE(writer.write(frame.data(), 16, 16, true, {{0, 0, 16, 16}}, true, rects));
  EXPECT_THROW(writer.replaceFile(dir.file("missing"), 32 * 32 * 4), std::runtime_error);
  EXPECT_EQ(writer.size(), 16u * 16 * 4);
  writer.replaceFile(second, 32 * 32 * 4);
  EXPECT_EQ(writer.size(), 32u * 32 * 4);
  fill(frame, 16, {2, 2, 3, 3}, 0xFF00FF00u);
  ASSERT_TRUE(writer.write(frame.data(), 16, 16, true, {{2, 2, 3, 3}}, true, rects));
  EXPECT_EQ(rects, ",0,0,16,16");
  EXPECT_TRUE(fileStartsWith(second, frame));
}

}  // namespace
}  // namespace tavrel
