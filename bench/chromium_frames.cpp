// The choices behind the chromium engine's frames, measured on an animated 1280x720 page:
//   decoding one frame: base64 alone, PNG with libpng and with libspng (same pixels checked), JPEG
//   with libjpeg-turbo;
//   frames per second and click-to-frame latency of Chromium's screencast against frames pulled
//   with HeadlessExperimental.beginFrame (Chromium started with begin-frame control), PNG and JPEG.
// Prints figures and always exits 0.
#include <png.h>
#include <spng.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chromium_raw.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// kMeasureSeconds is the frame-counting window per source, kClicks the latency clicks per source,
// and kSamples the frames taken for each decoding figure.
constexpr double kMeasureSeconds = 5.0;
constexpr int kClicks = 15;
constexpr int kSamples = 20;

// Uses libpng's simplified API. The struct must be zeroed and carry PNG_IMAGE_VERSION before
// reading the header, and the BGRA format is requested only after the header is read.
// PNG_IMAGE_SIZE sizes the buffer from the width, the height and that 4-byte format. A row stride
// of 0 means tightly packed rows.
bool decodeWithLibpng(const std::vector<uint8_t>& data, cefstandin::BgraImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
    return false;
  png.format = PNG_FORMAT_BGRA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

// With `checks` false, the context ignores the zlib Adler-32 and SPNG_CRC_USE keeps the data of
// chunks whose CRC fails. Decoding is to RGBA8 with tRNS applied. Bytes 0 and 2 of every pixel are
// then swapped to give BGRA, the same layout as decodeWithLibpng, so the two outputs can be
// compared byte for byte.
bool decodeWithSpng(const std::vector<uint8_t>& data, cefstandin::BgraImage& image, bool checks) {
  spng_ctx* ctx = spng_ctx_new(checks ? 0 : SPNG_CTX_IGNORE_ADLER32);
  if (!ctx)
    return false;
  if (!checks)
    spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_png_buffer(ctx, data.data(), data.size());
  spng_ihdr header;
  size_t size = 0;
  bool ok =
      spng_get_ihdr(ctx, &header) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(size);
    ok = spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  }
  spng_ctx_free(ctx);
  if (ok) {
    for (size_t i = 0; i < image.pixels.size(); i += 4)
      std::swap(image.pixels[i], image.pixels[i + 2]);
  }
  return ok;
}

// Milliseconds per frame of `decode` over the sampled frames (each decoded several times).
double timePerFrame(const std::vector<std::vector<uint8_t>>& frames,
                    const std::function<bool(const std::vector<uint8_t>&)>& decode) {
  // Each frame is decoded kRounds times. The total time includes failed decodes, but only
  // successful ones are counted in the divisor. For example, 20 frames over 3 rounds is 60
  // decodes, and 120 ms gives 2 ms/frame. The result is 0 when nothing decoded.
  constexpr int kRounds = 3;
  int decoded = 0;
  auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& frame : frames)
      decoded += decode(frame) ? 1 : 0;
  }
  double ms = millisecondsBetween(start, Clock::now());
  return decoded ? ms / decoded : 0;
}

// One byte vector per base64 string, in the same order, so the index still matches the frame
// sampled.
std::vector<std::vector<uint8_t>> bytesOf(const std::vector<std::string>& base64) {
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& text : base64) {
    out.emplace_back();
    cefstandin::decodeBase64(text, out.back());
  }
  return out;
}

// Each RawChromium sits in its own block, so its destructor closes that Chromium and removes its
// profile before the next one starts. Only one browser runs at a time.
void decodeFigures(const std::string& chromium, const std::string& url) {
  std::vector<std::string> png, jpeg;
  {
    RawChromium raw(chromium, PageUnderTest{url}, "png", RawChromium::Mode::kScreencast);
    png = raw.sample(kSamples);
  }
  {
    RawChromium raw(chromium, PageUnderTest{url}, "jpeg", RawChromium::Mode::kScreencast);
    jpeg = raw.sample(kSamples);
  }
  std::vector<std::string> fastPng;
  {
    RawChromium raw(chromium, PageUnderTest{url}, "png", RawChromium::Mode::kBeginFrameFast);
    fastPng = raw.sample(kSamples);
  }
  // The beginFrame sample is optional, since its figure is printed only when it yielded frames.
  // The screencast samples are required, and their non-emptiness guards the divisions below.
  if (png.empty() || jpeg.empty()) {
    std::printf("  no frames sampled\n");
    return;
  }
  auto pngBytes = bytesOf(png);
  auto jpegBytes = bytesOf(jpeg);
  size_t pngSize = 0, jpegSize = 0;
  for (const auto& b : pngBytes)
    pngSize += b.size();
  for (const auto& b : jpegBytes)
    jpegSize += b.size();

  std::vector<uint8_t> scratch;
  // The base64 cost is measured on the PNG strings themselves and divided by their count, which
  // the check above keeps above zero.
  double base64Ms = 0;
  {
    auto start = Clock::now();
    for (const std::string& text : png)
      cefstandin::decodeBase64(text, scratch);
    base64Ms = millisecondsBetween(start, Clock::now()) / png.size();
  }
  cefstandin::BgraImage image;
  std::string error;
  double libpngMs = timePerFrame(
      pngBytes, [&](const std::vector<uint8_t>& b) { return decodeWithLibpng(b, image); });
  double spngMs = timePerFrame(
      pngBytes, [&](const std::vector<uint8_t>& b) { return decodeWithSpng(b, image, true); });
  double spngUncheckedMs = timePerFrame(
      pngBytes, [&](const std::vector<uint8_t>& b) { return decodeWithSpng(b, image, false); });
  // The engine's own decoder on the same PNG bytes, for comparison with the two libraries timed
  // above.
  double engineMs = timePerFrame(pngBytes, [&](const std::vector<uint8_t>& b) {
    return cefstandin::decodeImage(b.data(), b.size(), image, error);
  });
  auto fastBytes = bytesOf(fastPng);
  size_t fastSize = 0;
  for (const auto& b : fastBytes)
    fastSize += b.size();
  double fastSpngMs = timePerFrame(
      fastBytes, [&](const std::vector<uint8_t>& b) { return decodeWithSpng(b, image, true); });
  // The JPEG frames go through the engine's decoder as well.
  double jpegMs = timePerFrame(jpegBytes, [&](const std::vector<uint8_t>& b) {
    return cefstandin::decodeImage(b.data(), b.size(), image, error);
  });
  // Counts the frames on which both decoders succeed and give identical BGRA bytes. This relies on
  // decodeWithSpng's RGBA-to-BGRA swap.
  int samePixels = 0;
  for (const auto& b : pngBytes) {
    cefstandin::BgraImage a, c;
    samePixels += decodeWithLibpng(b, a) && decodeWithSpng(b, c, true) && a.pixels == c.pixels;
  }
  std::printf("  frame sizes: PNG %.0f KiB, JPEG (quality 90) %.0f KiB on average\n",
              pngSize / 1024.0 / pngBytes.size(), jpegSize / 1024.0 / jpegBytes.size());
  std::printf("  base64 of a PNG frame:       %6.2f ms\n", base64Ms);
  std::printf("  PNG, libpng:                 %6.2f ms/frame\n", libpngMs);
  std::printf("  PNG, libspng:                %6.2f ms/frame (same pixels as libpng: %d of %zu)\n",
              spngMs, samePixels, pngBytes.size());
  std::printf("  PNG, libspng without checksums: %6.2f ms/frame\n", spngUncheckedMs);
  std::printf("  PNG, the engine's decoder:   %6.2f ms/frame\n", engineMs);
  if (!fastBytes.empty()) {
    std::printf(
        "  PNG encoded with optimizeForSpeed (beginFrame): %.0f KiB, libspng %.2f ms/frame\n",
        fastSize / 1024.0 / fastBytes.size(), fastSpngMs);
  }
  std::printf("  JPEG, libjpeg-turbo:         %6.2f ms/frame (lossy)\n", jpegMs);
}

// Five frame sources, each with its own Chromium. Every source is counted for kMeasureSeconds and
// then clicked kClicks times.
void sourceFigures(const std::string& chromium, const std::string& url) {
  struct Source {
    const char* format;
    RawChromium::Mode mode;
    const char* name;
  } sources[] = {
      {"png", RawChromium::Mode::kScreencast, "PNG screencast"},
      {"png", RawChromium::Mode::kBeginFrame, "PNG beginFrame"},
      {"png", RawChromium::Mode::kBeginFrameFast, "PNG beginFrame, optimizeForSpeed"},
      {"jpeg", RawChromium::Mode::kScreencast, "JPEG screencast"},
      {"jpeg", RawChromium::Mode::kBeginFrame, "JPEG beginFrame"},
  };
  for (const Source& source : sources) {
    RawChromium raw(chromium, PageUnderTest{url}, source.format, source.mode);
    Figures figures = raw.measure(kMeasureSeconds, kClicks);
    std::printf("  %-34s %6.1f frames/s; click to frame %s\n", source.name, figures.framesPerSecond,
                latencyText(figures).c_str());
  }
}

}  // namespace

// Every path returns 0, including an exception. The temporary directory holds only the page, and
// it is removed only when both sets of figures finish. The error_code overload is used so that
// removal cannot throw.
int main() {
  try {
    const fs::path dist = TAVREL_DIST_DIR;
    if (!fs::exists(dist / "chromium")) {
      std::printf("chromium_frames: no Chromium linked in %s; nothing to measure\n", dist.c_str());
      return 0;
    }
    std::string dirTemplate = (fs::temp_directory_path() / "tavrel-bench-XXXXXX").string();
    if (!::mkdtemp(dirTemplate.data())) {
      std::printf("chromium_frames: cannot make a temporary directory\n");
      return 0;
    }
    const fs::path dir = dirTemplate;
    std::ofstream(dir / "animated.html") << animatedPage();
    const std::string url = "file://" + (dir / "animated.html").string();
    const std::string chromium = fs::canonical(dist / "chromium").string();
    std::printf("chromium_frames: animated page at %dx%d\n", kWidth, kHeight);
    std::printf("decoding one frame (%d frames sampled off the screencast):\n", kSamples);
    decodeFigures(chromium, url);
    std::printf("frame sources (%.0f s of frames, %d clicks each):\n", kMeasureSeconds, kClicks);
    sourceFigures(chromium, url);
    std::error_code ec;
    fs::remove_all(dir, ec);
  } catch (const std::exception& e) {
    std::printf("chromium_frames: stopped: %s\n", e.what());
  }
  return 0;
}
