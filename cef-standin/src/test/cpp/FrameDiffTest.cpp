/*
 * Tests changedRectangles by building solid BGRA frames, painting white rectangles onto a copy and
 * comparing the rectangles returned with the ones expected. The table-driven test shows that
 * changes in one horizontal band become a single rectangle spanning them, and that changes in
 * different bands stay apart. The second test shows that with no earlier frame, or a frame of
 * another size, the whole new frame counts as changed.
 */
#include "chromium/FrameDiff.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cefstandin {
namespace {

BgraImage image(int width, int height, uint32_t colour) {
  BgraImage out;
  out.width = width;
  out.height = height;
  // Width is widened to size_t before multiplying, so the byte count cannot overflow int; 4 bytes
  // per pixel.
  out.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < out.pixels.size(); i += 4)
    std::memcpy(&out.pixels[i], &colour, 4);
  return out;
}

// Nothing is bounds-checked: each rectangle must lie inside the image.
void paint(BgraImage& img, const CefRect& r, uint32_t colour) {
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x)
      std::memcpy(&img.pixels[(static_cast<size_t>(y) * img.width + x) * 4], &colour, 4);
}

TEST(FrameDiffTest, ChangesAreFoundInBandsAndNarrowedToThem) {
  const BgraImage before = image(200, 100, 0xFF102030u);
  struct Case {
    const char* name;
    std::vector<CefRect> painted;
    std::vector<CefRect> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{7, 9, 1, 1}}, {{7, 9, 1, 1}}},
      {"a square across two bands", {{40, 10, 12, 12}}, {{40, 10, 12, 12}}},
      {"two far apart in one band", {{1, 1, 2, 2}, {150, 5, 3, 3}}, {{1, 1, 152, 7}}},
      {"two in separate bands", {{1, 1, 2, 2}, {150, 60, 3, 3}}, {{1, 1, 2, 2}, {150, 60, 3, 3}}},
      {"the last short band", {{190, 98, 10, 2}}, {{190, 98, 10, 2}}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so paint from earlier cases never leaks into later ones.
    BgraImage after = before;
    for (const CefRect& r : c.painted)
      paint(after, r, 0xFFFFFFFFu);
    EXPECT_EQ(changedRectangles(before, after), c.expected) << c.name;
  }
}

TEST(FrameDiffTest, AnotherSizeOrNoFrameBeforeIsTheWholeFrame) {
  const BgraImage after = image(30, 20, 1);
  EXPECT_EQ(changedRectangles(BgraImage(), after), std::vector<CefRect>{CefRect(0, 0, 30, 20)});
  // A 20x30 frame before a 30x20 one has the same pixel count yet still counts as entirely
  // changed.
  EXPECT_EQ(changedRectangles(image(20, 30, 1), after),
            std::vector<CefRect>{CefRect(0, 0, 30, 20)});
}

}  // namespace
}  // namespace cefstandin
