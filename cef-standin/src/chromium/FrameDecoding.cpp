/*
 * Converts screencast payloads to pixels: base64 text to bytes, and PNG or JPEG bytes, chosen by
 * their leading signature bytes, to packed BGRA. It also resamples images bilinearly and does the
 * side-length arithmetic that keeps frames within kMaxSide. Both decoders check the header's size
 * before allocating and report any failure through `error`. The base64 lookup table is built once
 * at static initialisation; nothing else keeps state.
 */
#include "chromium/FrameDecoding.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace cefstandin {

namespace {

// Larger frames than this are refused rather than allocated (a 16K square screen).
constexpr int kMaxSide = kMaxFrameSide;

// Value of each base64 character; -1 for every other byte.
struct Base64Table {
  // Indexed by the raw byte, so any input byte is in range. '=' stays -1, so padding anywhere but
  // the end makes decoding fail.
  int8_t value[256];
  Base64Table() {
    std::memset(value, -1, sizeof(value));
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  }
};
const Base64Table kBase64;

// libspng: the same pixels as libpng, a quarter faster on screencast frames
// (bench/chromium_frames).
bool decodePng(const uint8_t* data, size_t size, BgraImage& image, std::string& error) {
  // Frames come from Chromium over a local pipe: the checksums (a quarter of the decoding time)
  // are not checked; the data's structure is, so a damaged frame is still refused, never overrun.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> png(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32),
                                                     spng_ctx_free);
  if (!png) {
    error = "PNG: out of memory";
    return false;
  }
  spng_set_crc_action(png.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  // Makes spng_get_ihdr fail on a larger header, before any pixel buffer is sized.
  spng_set_image_limits(png.get(), kMaxSide, kMaxSide);
  spng_set_png_buffer(png.get(), data, size);
  spng_ihdr header;
  int result = spng_get_ihdr(png.get(), &header);
  if (result == 0 && (header.width == 0 || header.height == 0 || header.width > kMaxSide ||
                      header.height > kMaxSide)) {
    error = "PNG: unsupported size " + std::to_string(header.width) + "x" +
            std::to_string(header.height);
    return false;
  }
  size_t bytes = 0;
  if (result == 0)
    result = spng_decoded_image_size(png.get(), SPNG_FMT_RGBA8, &bytes);
  if (result == 0) {
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(bytes);
    result =
        spng_decode_image(png.get(), image.pixels.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  // Reached on a header, size or decode failure. After a decode failure, `image` already carries
  // the new width and height.
  if (result != 0) {
    error = std::string("PNG: ") + spng_strerror(result);
    return false;
  }
  // RGBA to BGRA, a word at a time (the compiler vectorises it).
  uint8_t* p = image.pixels.data();
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, p + i, 4);
    // Keeps bytes 1 and 3 and swaps bytes 0 and 2, taking the value's low byte as the first in
    // memory (little-endian): R,G,B,A becomes B,G,R,A.
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    std::memcpy(p + i, &v, 4);
  }
  return true;
}

bool decodeJpeg(const uint8_t* data, size_t size, BgraImage& image, std::string& error) {
  tjhandle decoder = tjInitDecompress();
  if (!decoder) {
    error = std::string("JPEG: ") + tjGetErrorStr2(nullptr);
    return false;
  }
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // The turbojpeg API of Debian 12 takes non-const buffers it does not write.
  unsigned char* input = const_cast<unsigned char*>(data);
  bool ok = tjDecompressHeader3(decoder, input, static_cast<unsigned long>(size), &width, &height,
                                &subsampling, &colorspace) == 0;
  if (ok && (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)) {
    error = "JPEG: unsupported size " + std::to_string(width) + "x" + std::to_string(height);
    tjDestroy(decoder);
    return false;
  }
  if (ok) {
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    // Pitch 0 means rows of width*4 bytes, as BgraImage packs them, and TJPF_BGRA writes the final
    // byte order, so no swap pass follows.
    ok = tjDecompress2(decoder, input, static_cast<unsigned long>(size), image.pixels.data(), width,
                       0, height, TJPF_BGRA, 0) == 0;
  }
  if (!ok) {
    error = std::string("JPEG: ") + tjGetErrorStr2(decoder);
  }
  tjDestroy(decoder);
  return ok;
}

}  // namespace

bool decodeBase64(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  size_t end = text.size();
  // Strips trailing '='. More than two is refused, and unpadded text decodes the same because
  // padding is optional.
  while (end > 0 && text[end - 1] == '=')
    --end;
  if (text.size() - end > 2)
    return false;
  const unsigned char* input = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < end; ++i) {
    int value = kBase64.value[input[i]];
    if (value < 0)
      return false;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 1)
    return false;  // six bits cannot end a byte sequence
  // Leftover characters: two hold 12 bits, one byte plus 4 spare; three hold 18 bits, two bytes
  // plus 2 spare. For "TWE=", bits>>10 and bits>>2 give 'M' and 'a'.
  if (count == 2) {
    out.push_back(static_cast<uint8_t>(bits >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return true;
}

bool decodeImage(const uint8_t* data, size_t size, BgraImage& image, std::string& error) {
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size >= sizeof(kPng) && std::memcmp(data, kPng, sizeof(kPng)) == 0)
    return decodePng(data, size, image, error);
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
    return decodeJpeg(data, size, image, error);
  // Anything else, or too few bytes to compare, never reaches a decoder.
  error = "neither PNG nor JPEG data";
  return false;
}

BgraImage resizeImage(const BgraImage& source, int width, int height) {
  BgraImage result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<size_t>(width) * height * 4);
  // An empty source gives a zero-filled image of the requested size.
  if (source.width <= 0 || source.height <= 0) {
    return result;
  }
  const double sx = static_cast<double>(source.width) / width;
  const double sy = static_cast<double>(source.height) / height;
  const size_t stride = static_cast<size_t>(source.width) * 4;
  for (int y = 0; y < height; ++y) {
    // Maps output pixel centres onto source pixel centres, clamped at 0. Downscaling 4 to 2
    // columns (sx 2) gives fx 0.5 and 2.5, each averaging two source pixels. Upscaling 2 to 4 (sx
    // 0.5) gives 0, 0.25, 0.75 and 1.25, and at the last one x1 clamps to the edge column.
    double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
    int y0 = std::min(static_cast<int>(fy), source.height - 1);
    int y1 = std::min(y0 + 1, source.height - 1);
    double wy = fy - y0;
    uint8_t* out = result.pixels.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
      int x0 = std::min(static_cast<int>(fx), source.width - 1);
      int x1 = std::min(x0 + 1, source.width - 1);
      double wx = fx - x0;
      const uint8_t* p00 = source.pixels.data() + y0 * stride + x0 * 4;
      const uint8_t* p01 = source.pixels.data() + y0 * stride + x1 * 4;
      const uint8_t* p10 = source.pixels.data() + y1 * stride + x0 * 4;
      const uint8_t* p11 = source.pixels.data() + y1 * stride + x1 * 4;
      for (int c = 0; c < 4; ++c) {
        double top = p00[c] + (p01[c] - p00[c]) * wx;
        double bottom = p10[c] + (p11[c] - p10[c]) * wx;
        out[x * 4 + c] = static_cast<uint8_t>(std::lround(top + (bottom - top) * wy));
      }
    }
  }
  return result;
}

int scaledLength(int length, float scale) {
  // Rounds to the nearest pixel and clamps to 1..kMaxSide: 1001 at scale 1.5 is 1501.5, giving
  // 1502; 0 gives 1; 20000 at scale 1 gives 16384.
  double scaled = std::round(static_cast<double>(length) * scale);
  return static_cast<int>(std::max(1.0, std::min(scaled, static_cast<double>(kMaxSide))));
}

int cappedViewLength(int length, float scale) {
  // Floors so the scaled result never passes kMaxSide: at scale 3, 16384/3 is 5461.33, so longer
  // sides become 5461, which scales to 16383.
  double fitting = std::floor(static_cast<double>(kMaxSide) / scale);
  return static_cast<int>(std::max(1.0, std::min(static_cast<double>(length), fitting)));
}

}  // namespace cefstandin
