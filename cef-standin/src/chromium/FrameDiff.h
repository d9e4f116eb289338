// Which parts of a page's frame changed since the frame painted before: Chromium's screencast
// sends whole frames, CEF's OnPaint names the changed rectangles.
#ifndef TAVREL_STANDIN_CHROMIUM_FRAMEDIFF_H_
#define TAVREL_STANDIN_CHROMIUM_FRAMEDIFF_H_

#include <vector>

#include "chromium/FrameDecoding.h"
#include "include/internal/cef_types_wrappers.h"

namespace cefstandin {

// Rows compared as one block before any row is looked at more closely.
constexpr int kFrameDiffBand = 16;

// The rectangles of `after` that differ from `before`, found in bands of kFrameDiffBand rows: a
// band is compared as one block of memory, and only a band that differs is narrowed to its first
// and last differing row and column. Neighbouring changed bands become one rectangle when their
// columns overlap. A frame of another size (or no frame before) is one whole-frame rectangle; an
// identical frame gives none. Pure; any thread.
std::vector<CefRect> changedRectangles(const BgraImage& before, const BgraImage& after);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_FRAMEDIFF_H_
