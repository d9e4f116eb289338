/*
 * Tests RenderHandler against a scripted host on a real MessageChannel. Each handler call sends a
 * "command|payload" request through the channel. The FakeHost thread records the request and
 * answers it from its script, and the handler turns the reply into a rect, a point, screen info or
 * a logged failure. LogLines captures WARNING and ERROR lines so each case can check exactly what
 * was logged. The fixture maps a 200-byte buffer file for browser "7", so frames written by
 * OnPaint can be read back from disk.
 */
#include "RenderHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

#include "TempDir.h"
#include "TestStreams.h"
#include "standin/testing.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::LinePipe;
using testing::TempDir;

// The host side of a channel: answers the program's requests from a script keyed by command.
// A script entry "!text" answers with an error, "(hold)" never answers; a command without an entry
// gets an empty body. Runs the channel's reader loop on a thread of its own, as the program does.
class FakeHost {
 public:
  // The program reads from toProgram and writes to fromProgram, the reverse of this side. The
  // reader thread runs readLoop so that replies reach the calls waiting on them, while the peer
  // thread answers requests.
  FakeHost() : channel(toProgram.in, fromProgram.out, errors) {
    reader = std::thread([this] { channel.readLoop(); });
    peer = std::thread([this] { answer(); });
  }
  // stopped is set first so the answer loop ends within one 20ms read timeout. Closing toProgram
  // ends readLoop's input so the reader thread can be joined.
  ~FakeHost() {
    stopped = true;
    toProgram.close();
    reader.join();
    peer.join();
  }

  // Replaces any earlier reply for the command; the peer thread reads it under the same mutex when
  // the next such request arrives.
  void script(const std::string& command, const std::string& reply) {
    std::lock_guard<std::mutex> lock(mutex);
    replies[command] = reply;
  }
  // Every request seen, as "command|payload".
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
  // Ends the channel's input, as a host going away does.
  void closeInput() { toProgram.close(); }

  MessageChannel& getChannel() { return channel; }

 private:
  void answer() {
    std::string line;
    while (!stopped) {
      // The timeout lets the loop re-check stopped instead of blocking forever on a silent
      // program.
      if (!fromProgram.readLine(line, 20ms))
        continue;
      // The request line is parsed as one prefix character, the id, "|", the command, "|", the
      // payload; id and command are cut out between those bars.
      const size_t bar = line.find('|');
      const size_t bar2 = line.find('|', bar + 1);
      const std::string id = line.substr(1, bar - 1);
      const std::string command = line.substr(bar + 1, bar2 - bar - 1);
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Everything after the first bar is kept, so seen holds "command|payload".
        seen.push_back(line.substr(bar + 1));
        // operator[] inserts an empty reply for an unscripted command, which is then answered with
        // an empty body.
        reply = replies[command];
      }
      // No reply is written, so the program's call stays blocked until the channel's input closes.
      if (reply == "(hold)")
        continue;
      // An error reply is written as ">!id|text" and any other as ">id|body".
      if (!reply.empty() && reply[0] == '!')
        toProgram.out << ">!" << id << "|" << reply.substr(1) << "\n" << std::flush;
      else
        toProgram.out << ">" << id << "|" << reply << "\n" << std::flush;
    }
  }

  LinePipe toProgram;
  LinePipe fromProgram;
  std::ostringstream errors;
  MessageChannel channel;
  std::mutex mutex;
  std::map<std::string, std::string> replies;
  std::vector<std::string> seen;
  // Atomic because the destructor sets it while the peer thread reads it.
  std::atomic<bool> stopped{false};
  std::thread reader;
  std::thread peer;
};

// Collects log lines of WARNING and above (and their severity) while alive.
class LogLines {
 public:
  LogLines() {
    // The callback may run on any thread that logs, hence the mutex. Severity 1 and above is kept,
    // and it is written as the "1:" or "2:" prefix that the expected lines carry.
    cefstandin::testing::setLogCapture([this](const cefstandin::testing::LogRecord& r) {
      std::lock_guard<std::mutex> lock(mutex);
      if (r.severity >= 1)
        lines.push_back(std::to_string(r.severity) + ":" + r.message);
    });
  }
  // Removes the capture so the callback cannot outlive this object.
  ~LogLines() { cefstandin::testing::setLogCapture(nullptr); }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    // Swapping empties the buffer, so each take returns only the lines logged since the previous
    // take.
    out.swap(lines);
    return out;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

class RenderHandlerTest : public ::testing::Test {
 protected:
  // The file holds 200 bytes of 0xEE and the handler is built for browser "7", which is why every
  // command ends in "_7".
  void SetUp() override {
    ASSERT_FALSE(dir.str().empty());
    bufferFile = dir.writeFile("frames-7", std::vector<uint8_t>(200, 0xEE));
    handler = new RenderHandler(host.getChannel(), "7", bufferFile, 200);
  }

  // Members are destroyed in reverse order: the handler is released first, then log capture ends,
  // then the host joins its threads, and the directory goes last.
  TempDir dir;
  std::string bufferFile;
  FakeHost host;
  LogLines log;
  CefRefPtr<RenderHandler> handler;
};

struct RectCase {
  const char* reply;
  CefRect expected;
  Lines log;
};

// When width or height is zero, both are increased by one and a WARNING is logged: "10,20,800,0"
// becomes 801 by 1. A negative width passes unchanged. Error replies, wrong field counts and
// non-numbers log an ERROR and give 0,0,1,1.
TEST_F(RenderHandlerTest, ViewRectIsNeverEmpty) {
  const RectCase cases[] = {
      {"0,0,800,600", CefRect(0, 0, 800, 600), {}},
      {"0,0,0,0",
       CefRect(0, 0, 1, 1),
       {"1:zero-sized view rect, enlarging to avoid crash of renderer"}},
      {"10,20,800,0",
       CefRect(10, 20, 801, 1),
       {"1:zero-sized view rect, enlarging to avoid crash of renderer"}},
      {"5,5,-3,4", CefRect(5, 5, -3, 4), {}},
      {"!no view", CefRect(0, 0, 1, 1), {"2:failed to retrieve view rect: no view"}},
      {"null",
       CefRect(0, 0, 1, 1),
       {"2:failed to retrieve view rect: view rect: expected 4 fields, got 1"}},
      {"0,0,x,1", CefRect(0, 0, 1, 1), {"2:failed to retrieve view rect: invalid stoi argument"}},
      {"1,2,3",
       CefRect(0, 0, 1, 1),
       {"2:failed to retrieve view rect: view rect: expected 4 fields, got 3"}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.reply);
    host.script("browser_getViewRect_7", c.reply);
    // The rect starts as 9,9,9,9 so each expectation proves the handler overwrote it.
    CefRect rect(9, 9, 9, 9);
    handler->GetViewRect(nullptr, rect);
    EXPECT_EQ(rect, c.expected);
    EXPECT_EQ(log.take(), c.log);
  }
  // The first request carries an empty payload.
  EXPECT_EQ(host.requests().front(), "browser_getViewRect_7|");
}

TEST_F(RenderHandlerTest, RootScreenRectAndScreenPointAcceptNull) {
  struct Case {
    const char* reply;
    bool filled;
    Lines log;
  };
  // "null" means no root rect and is not logged. Failures log a WARNING and return false, leaving
  // the rect as it was.
  const Case rootCases[] = {
      {"null", false, {}},
      {"1,2,3,4", true, {}},
      {"!gone", false, {"1:failed to retrieve root screen rect: gone"}},
      {"1,2",
       false,
       {"1:failed to retrieve root screen rect: root screen rect: expected 4 fields, got 2"}},
  };
  for (const Case& c : rootCases) {
    SCOPED_TRACE(c.reply);
    host.script("browser_getRootScreenRect_7", c.reply);
    CefRect rect(9, 9, 9, 9);
    EXPECT_EQ(handler->GetRootScreenRect(nullptr, rect), c.filled);
    EXPECT_EQ(rect, c.filled ? CefRect(1, 2, 3, 4) : CefRect(9, 9, 9, 9));
    EXPECT_EQ(log.take(), c.log);
  }

  struct PointCase {
    const char* reply;
    bool filled;
    int x, y;
    Lines log;
  };
  // Points are read as floats, truncated toward zero (120.9 gives 120, -3.7 gives -3) and clamped
  // to the int range. So 3e9 gives kMax, while 2147483520 is kept as is. NaN, infinities,
  // out-of-range floats and unreadable text are refused with a WARNING.
  const int kMax = std::numeric_limits<int>::max();
  const int kMin = std::numeric_limits<int>::min();
  const PointCase pointCases[] = {
      {"120.9,-3.7", true, 120, -3, {}},
      // Outside the int range: clamped, never converted with undefined behaviour.
      {"3e9,-3e9", true, kMax, kMin, {}},
      {"2147483520,-2147483648", true, 2147483520, kMin, {}},
      {"nan,1",
       false,
       0,
       0,
       {"1:failed to get screen point: screen point is not a finite number: nan"}},
      {"1,-inf",
       false,
       0,
       0,
       {"1:failed to get screen point: screen point is not a finite number: -inf"}},
      {"1e39,1", false, 0, 0, {"1:failed to get screen point: stof argument out of range"}},
      {"null", false, 0, 0, {}},
      {"a,1", false, 0, 0, {"1:failed to get screen point: invalid stof argument"}},
      {"5", false, 0, 0, {"1:failed to get screen point: screen point: expected 2 fields, got 1"}},
  };
  for (const PointCase& c : pointCases) {
    SCOPED_TRACE(c.reply);
    host.script("browser_getScreenPoint_7", c.reply);
    int x = 0, y = 0;
    EXPECT_EQ(handler->GetScreenPoint(nullptr, -5, 7, x, y), c.filled);
    if (c.filled) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
    EXPECT_EQ(log.take(), c.log);
  }
  // The payload carries the view coordinates -5,7 that were passed in.
  EXPECT_EQ(host.requests().back(), "browser_getScreenPoint_7|-5,7");
}

TEST_F(RenderHandlerTest, ScreenInfoIsReplacedOnlyByACompleteAnswer) {
  // Twelve fields, read as: scale, depth, depth per component, monochrome flag, then the rect and
  // the available rect as four numbers each.
  host.script("browser_getScreenInfo_7", "1.25,24,8,f,0,0,800,600,0,0,800,560");
  CefScreenInfo info;
  ASSERT_TRUE(handler->GetScreenInfo(nullptr, info));
  EXPECT_FLOAT_EQ(info.device_scale_factor, 1.25f);
  EXPECT_EQ(info.depth, 24);
  EXPECT_EQ(info.depth_per_component, 8);
  EXPECT_EQ(info.is_monochrome, 0);
  EXPECT_EQ(CefRect(info.rect), CefRect(0, 0, 800, 600));
  EXPECT_EQ(CefRect(info.available_rect), CefRect(0, 0, 800, 560));

  // Each of the three replies returns false and leaves kept untouched. Only two of them log, since
  // "null" is silent.
  for (const char* reply : {"null", "2,24,8,t,0,0,800,600,0,0,800", "!no screen"}) {
    SCOPED_TRACE(reply);
    host.script("browser_getScreenInfo_7", reply);
    CefScreenInfo kept = info;
    EXPECT_FALSE(handler->GetScreenInfo(nullptr, kept));
    EXPECT_FLOAT_EQ(kept.device_scale_factor, 1.25f);
    EXPECT_EQ(CefRect(kept.available_rect), CefRect(0, 0, 800, 560));
  }
  EXPECT_EQ(log.take(),
            (Lines{"1:failed to retrieve screen info: screen info: expected 12 fields, got 11",
                   "1:failed to retrieve screen info: no screen"}));
}

// OnPaint copies at most the 200 mapped bytes, then sends "browser_onPaint_7|width,height".
TEST_F(RenderHandlerTest, PaintCopiesWhatFitsThenAnnounces) {
  // 10x10 frame into a 200-byte buffer: the first 200 bytes (five rows) only.
  std::vector<uint8_t> frame(10 * 10 * 4);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>(i);
  // A 10x10 frame is 400 bytes and byte i holds i, so the file must equal the frame's first 200
  // bytes.
  handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), 10, 10);
  std::vector<uint8_t> bytes = TempDir::readFile(bufferFile);
  ASSERT_EQ(bytes.size(), 200u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), frame.begin()));

  // A smaller frame leaves the rest of the buffer as the earlier one left it.
  const std::vector<uint8_t> small(2 * 3 * 4, 0x11);
  host.script("browser_onPaint_7", "!host busy");
  // The 2x3 frame is 24 bytes, filling bytes 0 to 23; byte 24 still holds 24 from the first frame.
  // The error reply comes after the pixels are written and only yields a WARNING.
  handler->OnPaint(nullptr, PET_POPUP, {}, small.data(), 2, 3);
  bytes = TempDir::readFile(bufferFile);
  EXPECT_EQ(bytes[23], 0x11);
  EXPECT_EQ(bytes[24], 24);

  EXPECT_EQ(host.requests(), (Lines{"browser_onPaint_7|10,10", "browser_onPaint_7|2,3"}));
  EXPECT_EQ(log.take(),
            Lines{"1:invocation of onPaint handler failed, event/frame likely ignored: host busy"});
}

// A host that shortens its buffer file must not kill the program: touching the mapping past the
// file's end raises SIGBUS. Such frames are dropped unannounced until the file holds them again.
TEST_F(RenderHandlerTest, FrameTheShortenedFileCannotHoldIsDropped) {
  const std::vector<uint8_t> frame(10 * 10 * 4, 0x42);
  std::error_code resizeError;
  // The error_code overload reports a refusal instead of throwing.
  std::filesystem::resize_file(bufferFile, 0, resizeError);
  if (resizeError) {
    // Windows refuses to shorten a file while it is mapped, so there the fault cannot happen.
    GTEST_SKIP() << "the system keeps a mapped file's length: " << resizeError.message();
  }
  // With the file at 0 bytes and then 100, both frames are dropped without any request to the
  // host. Only one WARNING is expected across the two drops.
  handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), 10, 10);
  std::filesystem::resize_file(bufferFile, 100);
  handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), 10, 10);
  EXPECT_EQ(log.take(), Lines{"1:frame dropped: the buffer file of browser 7 holds 0 bytes, "
                              "the frame needs 200"});
  EXPECT_TRUE(host.requests().empty());

  // Once the file is back to 200 bytes, the frame is written whole and announced, with nothing
  // logged.
  std::filesystem::resize_file(bufferFile, 200);
  handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), 10, 10);
  EXPECT_EQ(TempDir::readFile(bufferFile), std::vector<uint8_t>(200, 0x42));
  EXPECT_EQ(host.requests(), Lines{"browser_onPaint_7|10,10"});
  EXPECT_TRUE(log.take().empty());
}

TEST_F(RenderHandlerTest, WaitingCallbackTakesFallbackWhenHostGoesAway) {
  // Both replies are held so the calls below block until the host's input ends.
  host.script("browser_onPaint_7", "(hold)");
  host.script("browser_getViewRect_7", "(hold)");
  const std::vector<uint8_t> frame(4, 1);
  // The calls run on another thread because OnPaint blocks waiting for a reply that never comes.
  auto paint = std::async(std::launch::async, [this, &frame] {
    handler->OnPaint(nullptr, PET_VIEW, {}, frame.data(), 1, 1);
    CefRect rect;
    handler->GetViewRect(nullptr, rect);
    return rect;
  });
  // Let the paint request reach the host before its input ends.
  for (int i = 0; i < 500 && host.requests().empty(); ++i)
    std::this_thread::sleep_for(5ms);
  // Ending the input makes the waiting OnPaint fail with a WARNING. The later GetViewRect then
  // fails with an ERROR and falls back to 0,0,1,1.
  host.closeInput();
  ASSERT_EQ(paint.wait_for(10s), std::future_status::ready) << "paint still waiting";
  EXPECT_EQ(paint.get(), CefRect(0, 0, 1, 1));
  const Lines lines = log.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("1:invocation of onPaint handler failed", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("2:failed to retrieve view rect: ", 0), 0u) << lines[1];
}

TEST(RenderHandlerCreationTest, MissingBufferFileCreatesNoHandler) {
  TempDir dir;
  std::istringstream in;
  std::ostringstream out, err;
  MessageChannel channel(in, out, err);
  try {
    // The constructor throws when the buffer file cannot be opened, so no handler object is ever
    // made.
    CefRefPtr<RenderHandler> handler(new RenderHandler(channel, "1", dir.file("none"), 64));
    ADD_FAILURE() << "mapping a missing file must fail";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to open buffer file: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace tavrel
