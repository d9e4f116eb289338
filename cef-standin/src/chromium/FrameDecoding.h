// Turning a screencast frame (base64 PNG or JPEG) into the BGRA pixels OnPaint delivers.
#ifndef TAVREL_STANDIN_CHROMIUM_FRAMEDECODING_H_
#define TAVREL_STANDIN_CHROMIUM_FRAMEDECODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cefstandin {

// Width x height BGRA pixels, rows top to bottom, no padding.
struct BgraImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The largest frame side in pixels; larger views or scales are cut down to this, as on every engine
// of the runtime.
constexpr int kMaxFrameSide = 16384;

// Pure functions; safe from any thread.

// Decodes standard base64 (padding optional, no line breaks). False on any other character.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& out);

// Decodes a PNG or JPEG image (told apart by its signature) into `image`. On failure returns false
// and sets `error` to the reason.
bool decodeImage(const uint8_t* data, size_t size, BgraImage& image, std::string& error);

// Resamples `source` to width x height (bilinear).
BgraImage resizeImage(const BgraImage& source, int width, int height);

// Pixels of a view side of `length` device-independent pixels at `scale`: rounded to the nearest,
// at least 1, as every engine of the runtime sizes its frames.
int scaledLength(int length, float scale);

// The longest view side, at most `length` (and at least 1), whose scaled length at `scale` stays
// within kMaxFrameSide: what Chromium is asked to lay out and capture.
int cappedViewLength(int length, float scale);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_FRAMEDECODING_H_
