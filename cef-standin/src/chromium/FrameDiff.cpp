/*
 * Finds the changed regions between two same-sized BGRA frames. changedRectangles skips bands of
 * kFrameDiffBand rows that compare equal as one block and narrows a differing band with rowSpan to
 * its changed rows and columns. It then merges the band into the previous rectangle when the two
 * touch vertically and share columns.
 */
#include "chromium/FrameDiff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cefstandin {

namespace {

// The first and last differing pixel of one row, or false when the row is unchanged.
bool rowSpan(const uint8_t* a, const uint8_t* b, int width, int& first, int& last) {
  const size_t bytes = static_cast<size_t>(width) * 4;
  // A whole-row compare comes first, so an unchanged row costs one memcmp.
  if (std::memcmp(a, b, bytes) == 0)
    return false;
  int left = 0;
  while (left < width && std::memcmp(a + left * 4, b + left * 4, 4) == 0)
    ++left;
  int right = width - 1;
  // Stops at `left`, so `last` is never below `first`: width 10 with pixels 3 and 7 changed gives
  // 3 and 7.
  while (right > left && std::memcmp(a + right * 4, b + right * 4, 4) == 0)
    --right;
  first = left;
  last = right;
  return true;
}

}  // namespace

std::vector<CefRect> changedRectangles(const BgraImage& before, const BgraImage& after) {
  const int width = after.width;
  const int height = after.height;
  if (width <= 0 || height <= 0)
    return {};
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (before.width != width || before.height != height ||
      before.pixels.size() < rowBytes * static_cast<size_t>(height) ||
      after.pixels.size() < rowBytes * static_cast<size_t>(height)) {
    // On a size mismatch or short buffers, everything counts as changed and no pixel is read.
    return {CefRect(0, 0, width, height)};
  }
  std::vector<CefRect> rects;
  for (int top = 0; top < height; top += kFrameDiffBand) {
    const int rows = std::min(kFrameDiffBand, height - top);
    const uint8_t* a = before.pixels.data() + rowBytes * static_cast<size_t>(top);
    const uint8_t* b = after.pixels.data() + rowBytes * static_cast<size_t>(top);
    if (std::memcmp(a, b, rowBytes * static_cast<size_t>(rows)) == 0)
      continue;
    int left = width, right = -1, firstRow = -1, lastRow = -1;
    for (int row = 0; row < rows; ++row) {
      int first, last;
      if (!rowSpan(a + rowBytes * static_cast<size_t>(row), b + rowBytes * static_cast<size_t>(row),
                   width, first, last)) {
        continue;
      }
      left = std::min(left, first);
      right = std::max(right, last);
      if (firstRow < 0)
        firstRow = top + row;
      lastRow = top + row;
    }
    // The band differed, so at least one of its rows did, and firstRow and right are set.
    CefRect band(left, firstRow, right - left + 1, lastRow - firstRow + 1);
    // A change running on from the band above (no unchanged row between) joins its rectangle
    // when the columns overlap.
    if (!rects.empty()) {
      CefRect& previous = rects.back();
      const bool adjacent = previous.y + previous.height == band.y;
      const bool overlaps =
          band.x < previous.x + previous.width && previous.x < band.x + band.width;
      // Only the last rectangle can grow: (10,14,11,2) followed by band (15,16,16,5) becomes
      // (10,14,21,7).
      if (adjacent && overlaps) {
        const int x0 = std::min(previous.x, band.x);
        const int x1 = std::max(previous.x + previous.width, band.x + band.width);
        previous = CefRect(x0, previous.y, x1 - x0, previous.height + band.height);
        continue;
      }
    }
    rects.push_back(band);
  }
  return rects;
}

}  // namespace cefstandin
