// The chromium engine's frame path without Chromium: base64 and image decoding, the per-page
// stream that decodes frames off the UI thread, and the begin-frame clock against a scripted peer.
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/FrameClock.h"
#include "chromium/FrameDecoding.h"
#include "chromium/FramePipeline.h"

namespace cefstandin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6)
      out += table[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = bytes[i] << 16;
    out += std::string{table[(v >> 18) & 63], table[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += std::string{table[(v >> 18) & 63], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
  }
  return out;
}

TEST(FrameDecodingTest, Base64RoundTripsAndRejectsForeignText) {
  for (size_t length : {0, 1, 2, 3, 4, 5, 255}) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
      bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(decodeBase64(base64(bytes), decoded)) << length;
    EXPECT_EQ(bytes, decoded) << length;
  }
  std::vector<uint8_t> out;
  for (const char* bad : {"QUJD\n", "QU*D", "Q", "QUJD===", "QUJ=D"})
    EXPECT_FALSE(decodeBase64(bad, out)) << bad;
}

// A 4x2 test image: red, green, blue, white over black, grey, yellow, cyan (RGB).
const uint8_t kRgb[] = {255, 0, 0, 0,   255, 0,   0,   0,   255, 255, 255, 255,
                        0,   0, 0, 128, 128, 128, 255, 255, 0,   0,   255, 255};

std::vector<uint8_t> encodePng() {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, kRgb, 0, nullptr);
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, kRgb, 0, nullptr));
  out.resize(size);
  return out;
}

std::vector<uint8_t> encodeJpeg() {
  // Flat 16x16 blocks of one colour survive JPEG almost exactly.
  std::vector<uint8_t> rgb(32 * 16 * 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &rgb[(y * 32 + x) * 3];
      p[0] = x < 16 ? 255 : 0;
      p[1] = 0;
      p[2] = x < 16 ? 0 : 255;
    }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(0,
            tjCompress2(encoder, rgb.data(), 32, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0));
  std::vector<uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(encoder);
  return out;
}

TEST(FrameDecodingTest, PngAndJpegDecodeToBgra) {
  BgraImage image;
  std::string error;
  std::vector<uint8_t> png = encodePng();
  ASSERT_TRUE(decodeImage(png.data(), png.size(), image, error)) << error;
  ASSERT_EQ(4, image.width);
  ASSERT_EQ(2, image.height);
  for (int i = 0; i < 8; ++i) {
    const uint8_t* bgra = &image.pixels[i * 4];
    EXPECT_EQ(kRgb[i * 3 + 2], bgra[0]) << i;
    EXPECT_EQ(kRgb[i * 3 + 1], bgra[1]) << i;
    EXPECT_EQ(kRgb[i * 3 + 0], bgra[2]) << i;
    EXPECT_EQ(255, bgra[3]) << i;
  }

  std::vector<uint8_t> jpeg = encodeJpeg();
  ASSERT_TRUE(decodeImage(jpeg.data(), jpeg.size(), image, error)) << error;
  ASSERT_EQ(32, image.width);
  ASSERT_EQ(16, image.height);
  const uint8_t* red = &image.pixels[(8 * 32 + 4) * 4];
  const uint8_t* blue = &image.pixels[(8 * 32 + 28) * 4];
  EXPECT_NEAR(0, red[0], 8);
  EXPECT_NEAR(255, red[2], 8);
  EXPECT_NEAR(255, blue[0], 8);
  EXPECT_NEAR(0, blue[2], 8);
  EXPECT_EQ(255, red[3]);
}

TEST(FrameDecodingTest, BrokenImagesAreRefusedWithAReason) {
  std::vector<uint8_t> png = encodePng();
  std::vector<uint8_t> jpeg = encodeJpeg();
  std::vector<std::vector<uint8_t>> broken = {
      {},
      {'G', 'I', 'F', '8', '9', 'a'},
      std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40),
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    BgraImage image;
    std::string error;
    EXPECT_FALSE(decodeImage(broken[i].data(), broken[i].size(), image, error)) << i;
    EXPECT_FALSE(error.empty()) << i;
  }
}

TEST(FrameDecodingTest, ResizeKeepsFlatAreasAndHitsTheSize) {
  BgraImage source;
  source.width = 4;
  source.height = 2;
  source.pixels.resize(32);
  for (int i = 0; i < 8; ++i) {
    uint8_t* p = &source.pixels[i * 4];
    bool left = i % 4 < 2;
    p[0] = left ? 0 : 255;
    p[1] = 0;
    p[2] = left ? 255 : 0;
    p[3] = 255;
  }
  BgraImage doubled = resizeImage(source, 8, 4);
  ASSERT_EQ(8u * 4 * 4, doubled.pixels.size());
  EXPECT_EQ(255, doubled.pixels[(0 * 8 + 0) * 4 + 2]);  // top left stays red
  EXPECT_EQ(255, doubled.pixels[(3 * 8 + 7) * 4 + 0]);  // bottom right stays blue
  BgraImage odd = resizeImage(source, 3, 5);
  EXPECT_EQ(3, odd.width);
  EXPECT_EQ(5, odd.height);
  EXPECT_EQ(3u * 5 * 4, odd.pixels.size());
}

TEST(FrameDecodingTest, ScaledLengthRoundsAsTheRuntimeSizesFrames) {
  struct Case {
    int length;
    float scale;
    int expected;
  } cases[] = {{320, 1.0f, 320}, {320, 2.0f, 640}, {100, 1.1f, 110},     {101, 1.25f, 126},
               {1, 0.25f, 1},    {0, 1.0f, 1},     {100000, 2.0f, 16384}};
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, scaledLength(c.length, c.scale)) << c.length << "@" << c.scale;
}

// The viewport Chromium gets: the view unless its frame would pass the largest side, and then the
// longest side whose frame still fits.
TEST(FrameDecodingTest, CappedViewLengthKeepsTheFrameWithinTheLargestSide) {
  struct Case {
    int length;
    float scale;
    int expected;
  } cases[] = {{320, 1.0f, 320},      {16384, 1.0f, 16384}, {16385, 1.0f, 16384},
               {100000, 1.0f, 16384}, {100000, 2.0f, 8192}, {100000, 3.0f, 5461},
               {100000, 0.5f, 32768}, {0, 1.0f, 1},         {100, 100000.0f, 1}};
  for (const Case& c : cases) {
    int length = cappedViewLength(c.length, c.scale);
    EXPECT_EQ(c.expected, length) << c.length << "@" << c.scale;
    EXPECT_LE(scaledLength(length, c.scale), kMaxFrameSide);
  }
}

// A flat width x height PNG frame, base64, whose red channel carries `mark`.
std::string markedFrame(int width, int height, uint8_t mark) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = mark;
    rgb[i + 1] = static_cast<uint8_t>(i * 7);  // not flat, so decoding takes a while
    rgb[i + 2] = 255;
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr));
  out.resize(size);
  return base64(out);
}

// The frames of one stream come out in order: a consumer that takes whatever is ready never sees an
// older frame after a newer one, and the last frame in is the last one out.
TEST(FramePipelineTest, FramesComeOutInOrderAndTheNewestIsNeverLost) {
  auto decoder = std::make_shared<FrameDecoder>(2);
  constexpr int kFrames = 60;
  std::vector<std::string> data;
  for (int i = 1; i <= kFrames; ++i)
    data.push_back(markedFrame(200, 100, static_cast<uint8_t>(i)));
  std::mutex lock;
  std::condition_variable readySignal;
  int readyCalls = 0;
  // Two frames of the stream decode at once, so a newer one can finish first.
  auto stream = std::make_shared<FrameStream>(
      decoder,
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++readyCalls;
        readySignal.notify_all();
      },
      2);
  std::thread producer([&] {
    for (int i = 0; i < kFrames; ++i) {
      stream->arrived(data[i], {{"frame", i + 1}});
      if (i % 10 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<int> taken;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((taken.empty() || taken.back() != kFrames) &&
         std::chrono::steady_clock::now() < deadline) {
    {
      std::unique_lock<std::mutex> guard(lock);
      readySignal.wait_for(guard, std::chrono::milliseconds(50), [&] { return readyCalls > 0; });
      readyCalls = 0;
    }
    DecodedFrame frame;
    while (stream->take(frame)) {
      ASSERT_TRUE(frame.image) << frame.error;
      int mark = frame.image->pixels[2];  // BGRA: red of the first pixel
      EXPECT_EQ(frame.metadata.value("frame", 0), mark);
      EXPECT_EQ(static_cast<uint64_t>(mark), frame.sequence);
      taken.push_back(mark);
    }
  }
  producer.join();
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(kFrames, taken.back());
  EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
  EXPECT_EQ(taken.end(), std::adjacent_find(taken.begin(), taken.end()));
  // An older frame may still be decoding on the other thread when the newest was taken; it is
  // counted as dropped once it finishes.
  FrameStream::Counts counts;
  tavrel::test::waitUntil(
      [&] {
        counts = stream->counts();
        return counts.arrived == taken.size() + counts.dropped;
      },
      [] {}, std::chrono::seconds(10));
  EXPECT_EQ(static_cast<uint64_t>(kFrames), counts.arrived);
  EXPECT_EQ(counts.arrived, taken.size() + counts.dropped);
}

TEST(FramePipelineTest, FramesAreResampledBrokenOnesReportedAndAClosedStreamIsQuiet) {
  auto decoder = std::make_shared<FrameDecoder>(1);
  std::atomic<int> readyCalls{0};
  auto stream = std::make_shared<FrameStream>(decoder, [&] { ++readyCalls; });
  auto next = [&](const std::string& data) {
    int before = readyCalls;
    stream->arrived(data, json::object());
    EXPECT_TRUE(tavrel::test::waitUntil([&] { return readyCalls > before; }, [] {},
                                        std::chrono::seconds(10)));
    DecodedFrame frame;
    EXPECT_TRUE(stream->take(frame));
    return frame;
  };
  stream->resampleTo(50, 20);
  DecodedFrame resampled = next(markedFrame(200, 100, 9));
  ASSERT_TRUE(resampled.image) << resampled.error;
  EXPECT_EQ(50, resampled.image->width);
  EXPECT_EQ(20, resampled.image->height);
  EXPECT_EQ(9, resampled.image->pixels[2]);

  DecodedFrame broken = next("not*base64");
  EXPECT_FALSE(broken.image);
  EXPECT_EQ("frame data is not base64", broken.error);

  stream->close();
  int before = readyCalls;
  stream->arrived(markedFrame(20, 10, 1), json::object());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(before, readyCalls);
  DecodedFrame none;
  EXPECT_FALSE(stream->take(none));
}

// Chromium takes one begin-frame at a time for the whole browser: the clock never sends a second
// before the first is answered, gives every started page its turns, and hands each page's
// screenshots (with the viewport they were asked for) to that page's frames.
TEST(FrameClockTest, BeginFramesGoOutOneAtATimeAndEveryPageGetsItsTurn) {
  ScriptedPeer peer;
  auto connection = std::make_shared<DevToolsConnection>(peer.takeClientEnd(), nullptr);
  connection->start();
  auto decoder = std::make_shared<FrameDecoder>(1);
  auto clock = std::make_shared<FrameClock>();
  std::atomic<int> ready[2] = {{0}, {0}};
  std::shared_ptr<FrameStream> streams[2];
  std::shared_ptr<BeginFrameSource> sources[2];
  for (int i = 0; i < 2; ++i) {
    streams[i] = std::make_shared<FrameStream>(decoder, [&ready, i] { ++ready[i]; });
    sources[i] = std::make_shared<BeginFrameSource>(clock, connection, streams[i]);
    sources[i]->setViewport(200 + i, 100);
    clock->add(sources[i]);
    sources[i]->start(i == 0 ? "S0" : "S1");
  }
  std::map<std::string, int> turns;
  for (int answer = 0; answer < 12; ++answer) {
    json sent = peer.readMessage();
    ASSERT_EQ("HeadlessExperimental.beginFrame", sent["method"]);
    EXPECT_EQ("png", sent["params"]["screenshot"]["format"]);
    sources[answer % 2]->frameNow();  // asked for while one is in flight: still one at a time
    EXPECT_FALSE(peer.sendsWithin(std::chrono::milliseconds(40))) << "overlapping begin-frame";
    std::string session = sent["sessionId"];
    ++turns[session];
    uint8_t mark = session == "S0" ? 10 : 20;
    peer.writeMessage(
        {{"id", sent["id"]},
         {"sessionId", session},
         {"result", {{"hasDamage", true}, {"screenshotData", markedFrame(8, 4, mark)}}}});
  }
  EXPECT_GE(turns["S0"], 3);
  EXPECT_GE(turns["S1"], 3);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tavrel::test::waitUntil([&] { return ready[i] > 0; }, {}, 10s)) << i;
    DecodedFrame frame;
    ASSERT_TRUE(streams[i]->take(frame)) << i;
    ASSERT_TRUE(frame.image) << frame.error;
    EXPECT_EQ(i == 0 ? 10 : 20, frame.image->pixels[2]);
    EXPECT_EQ(200 + i, frame.metadata.value("deviceWidth", 0));
  }
  // A stopped page gets no more turns.
  sources[1]->stop();
  for (int answer = 0; answer < 4; ++answer) {
    json sent = peer.readMessage();
    EXPECT_EQ("S0", sent["sessionId"]);
    peer.writeMessage(
        {{"id", sent["id"]}, {"sessionId", "S0"}, {"result", {{"hasDamage", false}}}});
  }
  clock->stop();
  connection->close();
}

}  // namespace
}  // namespace cefstandin
