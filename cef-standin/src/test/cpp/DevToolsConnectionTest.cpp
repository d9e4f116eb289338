// The chromium engine's self-contained parts, without Chromium: the DevTools pipe client against a
// scripted peer on a socket pair, frame decoding, error names and the engine process's command
// lines.
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/EngineProcess.h"
#include "chromium/FrameClock.h"
#include "chromium/FrameDecoding.h"
#include "chromium/FramePipeline.h"
#include "chromium/NetErrors.h"

namespace cefstandin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The Chromium side of a pipe: reads the client's messages and writes raw bytes back.
class ScriptedPeer {
 public:
  ScriptedPeer() {
    int sockets[2];
    EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets));
    clientEnd = sockets[0];
    peerEnd = sockets[1];
  }
  ~ScriptedPeer() {
    if (peerEnd >= 0)
      ::close(peerEnd);
  }

  int takeClientEnd() { return clientEnd; }

  void write(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(peerEnd, bytes.data(), bytes.size(), 0));
  }
  void writeMessage(const json& message) { write(message.dump() + std::string(1, '\0')); }

  // The next whole message the client sent.
  json readMessage() {
    for (;;) {
      auto end = received.find('\0');
      if (end != std::string::npos) {
        json message = json::parse(received.substr(0, end));
        received.erase(0, end + 1);
        return message;
      }
      char buffer[4096];
      ssize_t n = ::recv(peerEnd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        return json();
      received.append(buffer, n);
    }
  }

  // True when the client sends something within `timeout` (what it sent stays to be read).
  bool sendsWithin(std::chrono::milliseconds timeout) {
    if (received.find('\0') != std::string::npos)
      return true;
    pollfd readable{peerEnd, POLLIN, 0};
    return ::poll(&readable, 1, static_cast<int>(timeout.count())) > 0;
  }

  void hangUp() {
    ::close(peerEnd);
    peerEnd = -1;
  }

 private:
  int clientEnd = -1;
  int peerEnd = -1;
  std::string received;
};

// Events seen by a handler, for the test thread to wait on.
struct EventLog {
  std::mutex lock;
  std::vector<std::string> events;

  DevToolsConnection::EventHandler handler(const std::string& tag) {
    return [this, tag](const std::string& method, const json& params) {
      std::lock_guard<std::mutex> guard(lock);
      events.push_back(tag + " " + method + " " + params.dump());
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
  bool waitFor(size_t count) {
    return tavrel::test::waitUntil([&] { return snapshot().size() >= count; }, {}, 10s);
  }
};

TEST(DevToolsConnectionTest, CommandsCarryIdsAndSessionsAndGetTheirAnswers) {
  ScriptedPeer peer;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.start();

  auto answer = std::async(std::launch::async, [&] {
    return connection.call("Target.attachToTarget", {{"targetId", "T"}}, "", 10s);
  });
  json sent = peer.readMessage();
  EXPECT_EQ("Target.attachToTarget", sent["method"]);
  EXPECT_EQ("T", sent["params"]["targetId"]);
  EXPECT_FALSE(sent.contains("sessionId"));
  peer.writeMessage({{"id", sent["id"]}, {"result", {{"sessionId", "S1"}}}});
  EXPECT_EQ("S1", answer.get()["sessionId"]);

  // A protocol error reaches the caller with the protocol's message.
  auto refused = std::async(std::launch::async, [&] {
    return connection.call("Page.startScreencast", json::object(), "S1", 10s);
  });
  sent = peer.readMessage();
  EXPECT_EQ("S1", sent["sessionId"]);
  peer.writeMessage(
      {{"id", sent["id"]}, {"error", {{"code", -32000}, {"message", "Not attached"}}}});
  try {
    refused.get();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Not attached")) << e.what();
  }
}

TEST(DevToolsConnectionTest, MessagesSplitAndJoinedAnyWayAreDeliveredInOrder) {
  ScriptedPeer peer;
  EventLog log;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.setEventHandler("", log.handler("browser"));
  connection.setEventHandler("S", log.handler("S"));
  connection.start();

  std::string first = json({{"method", "A"}, {"params", {{"n", 1}}}}).dump() + '\0';
  std::string second =
      json({{"method", "B"}, {"sessionId", "S"}, {"params", {{"n", 2}}}}).dump() + '\0';
  std::string third = json({{"method", "C"}, {"sessionId", "unknown"}}).dump() + '\0';
  std::string fourth = json({{"method", "D"}}).dump() + '\0';
  // One byte at a time, then three messages in one write.
  for (char c : first)
    peer.write(std::string(1, c));
  peer.write(second + third + fourth);
  ASSERT_TRUE(log.waitFor(3));
  std::vector<std::string> expected = {"browser A {\"n\":1}", "S B {\"n\":2}", "browser D {}"};
  EXPECT_EQ(expected, log.snapshot());
}

TEST(DevToolsConnectionTest, LargeDataStringsArriveIntact) {
  ScriptedPeer peer;
  std::mutex lock;
  std::vector<json> received;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.setEventHandler("S", [&](const std::string&, const json& params) {
    std::lock_guard<std::mutex> guard(lock);
    received.push_back(params);
  });
  connection.start();

  std::string frame(100000, 'Q');
  frame[5] = '+';
  frame[99998] = '=';
  std::vector<json> cases = {
      // A screencast frame as Chromium sends it.
      {{"method", "Page.screencastFrame"},
       {"params", {{"data", frame}, {"metadata", {{"deviceWidth", 1280}}}, {"sessionId", 3}}},
       {"sessionId", "S"}},
      // An earlier small "data" elsewhere, then the large one.
      {{"method", "X"},
       {"params", {{"metadata", {{"data", "small"}}}, {"data", frame}}},
       {"sessionId", "S"}},
      // Escapes inside the string: parsed the ordinary way.
      {{"method", "Y"}, {"params", {{"data", frame + "\"\\/\n"}}}, {"sessionId", "S"}},
  };
  for (const json& message : cases)
    peer.writeMessage(message);
  ASSERT_TRUE(tavrel::test::waitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return received.size() == cases.size();
      },
      {}, 10s));
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i]["params"], received[i]) << i;

  // A begin-frame screenshot comes as a command's result.
  auto answer = std::async(std::launch::async, [&] {
    return connection.call("HeadlessExperimental.beginFrame", json::object(), "S", 10s);
  });
  json sent = peer.readMessage();
  json result = {{"hasDamage", true}, {"screenshotData", frame}};
  peer.writeMessage({{"id", sent["id"]}, {"result", result}, {"sessionId", "S"}});
  EXPECT_EQ(result, answer.get());
}

TEST(DevToolsConnectionTest, BadMessagesAreSkippedAndTheConnectionGoesOn) {
  ScriptedPeer peer;
  EventLog log;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr, /*maxMessageBytes=*/1000);
  connection.setEventHandler("", log.handler("browser"));
  connection.start();

  const std::string bad[] = {
      "not json",
      "[1,2]",
      "{\"id\":\"seven\"}",
      "{\"no\":\"method\"}",
      "{\"method\":\"E\",\"params\":[1]}",  // params of the wrong shape: delivered empty
      "{\"id\":999,\"result\":{}}",         // nobody waits for it
      std::string(5000, 'x'),               // longer than the limit
      "",
  };
  for (const std::string& message : bad)
    peer.write(message + '\0');
  peer.writeMessage({{"method", "Good"}});
  ASSERT_TRUE(log.waitFor(2));
  std::vector<std::string> expected = {"browser E {}", "browser Good {}"};
  EXPECT_EQ(expected, log.snapshot());
  EXPECT_TRUE(connection.isConnected());
}

TEST(DevToolsConnectionTest, PeerGoneFailsWaitingAndLaterCommands) {
  ScriptedPeer peer;
  std::atomic<int> disconnects{0};
  DevToolsConnection connection(peer.takeClientEnd(), [&] { ++disconnects; });
  connection.start();

  std::promise<std::string> waiting;
  connection.send("Browser.getVersion", json::object(), "",
                  [&](const json&, const std::string& error) { waiting.set_value(error); });
  peer.readMessage();
  peer.hangUp();
  auto error = waiting.get_future();
  ASSERT_EQ(std::future_status::ready, error.wait_for(10s));
  EXPECT_EQ("disconnected", error.get());
  EXPECT_TRUE(connection.waitForDisconnect(10s));
  EXPECT_EQ(1, disconnects.load());
  EXPECT_FALSE(connection.isConnected());

  // Sending to a dead peer neither raises SIGPIPE nor loses the callback.
  std::string later;
  connection.send("Browser.close", json::object(), "",
                  [&](const json&, const std::string& e) { later = e; });
  EXPECT_EQ("disconnected", later);
  EXPECT_THROW(connection.call("Browser.close", json::object(), "", 1s), std::runtime_error);
}

TEST(DevToolsConnectionTest, UnansweredCallTimesOutAndCloseFailsTheRest) {
  ScriptedPeer peer;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.start();
  EXPECT_THROW(connection.call("Browser.getVersion", json::object(), "", 50ms), std::runtime_error);
  std::string error;
  connection.send("Target.getTargets", json::object(), "",
                  [&](const json&, const std::string& e) { error = e; });
  connection.close();
  EXPECT_EQ("disconnected", error);
}

TEST(DevToolsConnectionTest, InvalidUtf8InParametersIsReplacedNotFatal) {
  ScriptedPeer peer;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.start();
  connection.send("Page.navigate", {{"url", std::string("http://a/\xff\xfe")}});
  json sent = peer.readMessage();
  EXPECT_EQ("Page.navigate", sent["method"]);
  EXPECT_EQ(0u, sent["params"]["url"].get<std::string>().find("http://a/"));
}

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
  FrameStream::Counts counts = stream->counts();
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

TEST(NetErrorsTest, DevToolsErrorTextsMapToCefCodes) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"net::ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
      {"net::ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
      {"net::ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
      {"net::ERR_ABORTED", ERR_ABORTED},
      {"ERR_INVALID_URL", ERR_INVALID_URL},
      {"net::ERR_CERT_AUTHORITY_INVALID", -202},
      {"net::ERR_SOMETHING_NEW", ERR_FAILED},
      {"", ERR_FAILED},
      {"Cannot navigate", ERR_FAILED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, netErrorCode(c.text)) << c.text;
}

TEST(EngineProcessTest, ChromiumRunsOnThePipeWithASandboxUnlessRoot) {
  ChromiumLaunch launch{"/opt/chromium/headless", "/tmp/profile", "2"};
  for (bool root : {false, true}) {
    std::vector<std::string> arguments = chromiumArguments(launch, root);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ("/opt/chromium/headless", arguments[0]);
    auto has = [&](const std::string& flag) {
      return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    for (const char* flag :
         {"--headless", "--remote-debugging-pipe", "--user-data-dir=/tmp/profile", "--disable-gpu",
          "--no-first-run", "--disable-background-networking", "--disable-component-update",
          "--disable-sync", "--disable-quic", "--force-device-scale-factor=2"})
      EXPECT_TRUE(has(flag)) << flag;
    EXPECT_EQ(root, has("--no-sandbox"));
    for (const std::string& argument : arguments)
      EXPECT_EQ(std::string::npos, argument.find("remote-debugging-port")) << argument;
    EXPECT_FALSE(has("--enable-begin-frame-control"));
  }
  launch.beginFrameControl = true;
  std::vector<std::string> pulled = chromiumArguments(launch, false);
  for (const char* flag :
       {"--enable-begin-frame-control", "--run-all-compositor-stages-before-draw"})
    EXPECT_NE(pulled.end(), std::find(pulled.begin(), pulled.end(), flag)) << flag;
}

TEST(EngineProcessTest, HelperCommandLineReadsBack) {
  for (bool beginFrameControl : {false, true}) {
    ChromiumLaunch launch{"/usr/lib/chromium/chromium-headless-shell", "/tmp/p x", "1.5",
                          beginFrameControl};
    std::vector<std::string> arguments = engineProcessArguments("/dist/tavrel-helper", launch);
    EXPECT_EQ("/dist/tavrel-helper", arguments[0]);
    EXPECT_EQ("--type=tavrel-engine", arguments[1]);
    std::vector<char*> argv;
    for (std::string& a : arguments)
      argv.push_back(&a[0]);
    ChromiumLaunch parsed;
    ASSERT_TRUE(parseEngineProcessArguments(static_cast<int>(argv.size()), argv.data(), parsed));
    EXPECT_EQ(launch.binary, parsed.binary);
    EXPECT_EQ(launch.userDataDir, parsed.userDataDir);
    EXPECT_EQ(launch.deviceScale, parsed.deviceScale);
    EXPECT_EQ(beginFrameControl, parsed.beginFrameControl);
    char* missing[] = {argv[0], argv[1]};
    EXPECT_FALSE(parseEngineProcessArguments(2, missing, parsed));
  }
}

TEST(EngineProcessTest, ChromiumEntryResolvesToAnExecutable) {
  namespace fs = std::filesystem;
  tavrel::test::TempDir dir;
  EXPECT_THROW(resolveChromiumBinary(dir.str()), std::runtime_error);  // no entry

  fs::path real = dir / "real-chromium";
  std::ofstream(real) << "#!/bin/sh\n";
  fs::permissions(real, fs::perms::owner_all);
  fs::create_symlink(real, dir / "chromium");
  EXPECT_EQ(fs::canonical(real).string(), resolveChromiumBinary(dir.str()));

  fs::remove(dir / "chromium");
  fs::create_directory(dir / "chromium");
  EXPECT_THROW(resolveChromiumBinary(dir.str()), std::runtime_error);  // empty directory
  fs::copy_file(real, dir / "chromium" / "chrome-headless-shell");
  EXPECT_EQ(fs::canonical(dir / "chromium" / "chrome-headless-shell").string(),
            resolveChromiumBinary(dir.str()));

  fs::path plain = dir / "plain";
  fs::create_directory(plain);
  std::ofstream(plain / "chromium") << "not executable";
  fs::permissions(plain / "chromium", fs::perms::owner_read);
  EXPECT_THROW(resolveChromiumBinary(plain.string()), std::runtime_error);
}

TEST(EngineProcessTest, HelperThatCannotStartIsReportedAndProfileTreesAreRemoved) {
  try {
    EngineProcess process("/nonexistent/tavrel-helper", {"/nonexistent/tavrel-helper"});
    ADD_FAILURE() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("/nonexistent/tavrel-helper"))
        << e.what();
  }

  namespace fs = std::filesystem;
  std::string profile = makePrivateDirectory("tavrel-profile-test-");
  EXPECT_EQ(fs::perms::owner_all, fs::status(profile).permissions() & fs::perms::all);
  fs::create_directories(fs::path(profile) / "Default" / "Cache");
  std::ofstream(fs::path(profile) / "Default" / "Cache" / "data") << "x";
  tavrel::test::TempDir outside;
  std::ofstream(outside / "keep") << "x";
  fs::create_symlink(outside.path(), fs::path(profile) / "link");
  std::string error;
  EXPECT_TRUE(removeDirectoryTree(profile, error)) << error;
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_TRUE(fs::exists(outside / "keep"));  // links are removed, not followed
  EXPECT_FALSE(removeDirectoryTree(profile, error));
  EXPECT_NE(std::string::npos, error.find(profile));
}

}  // namespace
}  // namespace cefstandin
