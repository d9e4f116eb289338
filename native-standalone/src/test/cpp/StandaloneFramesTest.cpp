// Frames through the buffer file: changed rectangles for a host that subscribed to "dirty", a new
// buffer file handed over while the browser lives, and a host that shortens its file while large
// frames flow.
#include <atomic>
#include <filesystem>
#include <thread>

#include "StandaloneProgramFixture.h"

namespace tavrel {
namespace e2e {
namespace {

// The paint announcements of browser `id` (their payloads), in order.
std::vector<std::string> paintPayloads(const std::vector<std::string>& requests,
                                       const std::string& id) {
  std::vector<std::string> payloads;
  const std::string prefix = "browser_onPaint_" + id + "|";
  for (const std::string& r : requests) {
    if (r.rfind(prefix, 0) == 0)
      payloads.push_back(r.substr(prefix.size()));
  }
  return payloads;
}

// Two browsers take the same small changes and a resize; the one subscribed to "dirty" gets only
// rectangles written, and its file shows every frame exactly as the whole-frame browser's does.
TEST_F(StandaloneProgramTest, ChangedRectanglesLeaveTheFramesAWholeFrameRunShows) {
  create("1", 80 * 60 * 4, "about:blank");
  create("2", 80 * 60 * 4, "about:blank");
  ok("browser_subscribe_1", "dirty");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("1"));
  ASSERT_TRUE(waitUntilReady("2"));
  EngineState state = freshBlankPage();
  ASSERT_TRUE(latestFrameIs("1", 64, 48, state.frame()));
  ASSERT_TRUE(latestFrameIs("2", 64, 48, state.frame()));

  // Moves and clicks in the upper left quarter (the plain page region: the cursor stays).
  auto step = [&](int i) {
    const int x = 3 + (i * 7) % (state.viewWidth / 2 - 4);
    const int y = 3 + (i * 5) % (state.viewHeight / 2 - 4);
    for (const char* id : {"1", "2"}) {
      if (i % 4 == 3)
        ok(std::string("browser_evt-mouseclick_") + id, std::to_string(x) + "," +
                                                          std::to_string(y) + "," +
                                                          (state.buttons ? "t" : "f") + ",1");
      else
        ok(std::string("browser_evt-mousemove_") + id,
           std::to_string(x) + "," + std::to_string(y) + ",f");
    }
    state.mouseX = x;
    state.mouseY = y;
    state.mouseInside = true;
    state.lastModifiers = state.buttons ? 16 : 0;  // a move carries the held button's flag
    if (i % 4 == 3) {
      if (state.buttons == 0) {
        state.buttons = 1;
        ++state.presses;
      } else {
        state.buttons = 0;
      }
      state.lastClickCount = 1;
      state.lastModifiers = 16;  // a click carries the left button's flag
    }
  };
  for (int i = 0; i < 24; ++i) {
    step(i);
    ASSERT_TRUE(latestFrameIs("2", state.viewWidth, state.viewHeight, state.frame())) << i;
    ASSERT_TRUE(latestFrameIs("1", state.viewWidth, state.viewHeight, state.frame())) << i;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    viewRects["1"] = "0,0,80,60";
    viewRects["2"] = "0,0,80,60";
  }
  ok("browser_evt-resized_1");
  ok("browser_evt-resized_2");
  state.viewWidth = 80;
  state.viewHeight = 60;
  ASSERT_TRUE(latestFrameIs("1", 80, 60, state.frame()));
  for (int i = 24; i < 40; ++i) {
    step(i);
    ASSERT_TRUE(latestFrameIs("2", 80, 60, state.frame())) << i;
    ASSERT_TRUE(latestFrameIs("1", 80, 60, state.frame())) << i;
  }

  std::vector<std::string> seen;
  {
    std::lock_guard<std::mutex> lock(mutex);
    seen = requests;
  }
  // The whole-frame host sees what it always saw; the subscribed one the rectangles, whole at
  // the first frame and at the new size, small otherwise.
  for (const std::string& payload : paintPayloads(seen, "2"))
    EXPECT_TRUE(payload == "64,48" || payload == "80,60") << payload;
  bool sawSmall = false, sawWholeNewSize = false;
  for (const std::string& payload : paintPayloads(seen, "1")) {
    const std::vector<std::string> fields = splitAt(payload, ',');
    ASSERT_TRUE(fields.size() == 2 || (fields.size() - 2) % 4 == 0) << payload;
    if (payload == "80,60,0,0,80,60")
      sawWholeNewSize = true;
    for (size_t g = 2; g + 3 < fields.size(); g += 4) {
      if (std::stoi(fields[g + 2]) * std::stoi(fields[g + 3]) <= 80)
        sawSmall = true;
    }
  }
  EXPECT_TRUE(sawSmall);
  EXPECT_TRUE(sawWholeNewSize);
  EXPECT_EQ(failure("browser_subscribe_1", "dirty,sparkle").rfind("unknown event \"sparkle\"", 0),
            0u);
  ok("cefquitmsgloop");
}

// A host whose frames outgrow the buffer file hands the program a larger one; an unusable one is
// refused and the old file stays in use.
TEST_F(StandaloneProgramTest, ALargerBufferFileTakesTheFramesFromTheNextPaint) {
  create("3", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("3"));
  EngineState state = freshBlankPage();
  ASSERT_TRUE(latestFrameIs("3", 64, 48, state.frame()));

  EXPECT_NE(failure("browser_buffer-file_3", dir.file("missing") + "|40000")
                .find("Failed to open buffer file: "),
            std::string::npos);
  EXPECT_EQ(failure("browser_buffer-file_3", "no-size"),
            "buffer file payload must be path|size: no-size");
  const std::string larger = dir.writeFile("larger", {});
  ok("browser_buffer-file_3", larger + "|" + std::to_string(100 * 80 * 4));
  {
    std::lock_guard<std::mutex> lock(mutex);
    bufferFiles["3"] = larger;
    viewRects["3"] = "0,0,100,80";
  }
  ok("browser_evt-resized_3");
  state.viewWidth = 100;
  state.viewHeight = 80;
  EXPECT_TRUE(latestFrameIs("3", 100, 80, state.frame()));
  ok("browserclose", "3");
  EXPECT_EQ(failure("browser_buffer-file_3", larger + "|4"), kUnknown);
  ok("cefquitmsgloop");
}

// The host cuts its buffer file and restores it, again and again, while 1080p frames flow: frames
// are dropped while the file is short, never the program; once the file stays whole, frames
// arrive correct again.
TEST_F(StandaloneProgramTest, ShorteningTheBufferFileWhile1080pFramesFlowNeverKills) {
  constexpr int kWidth = 1920, kHeight = 1080;
  constexpr uint32_t kSize = kWidth * kHeight * 4;
  {
    std::lock_guard<std::mutex> lock(mutex);
    viewRects["4"] = "0,0,1920,1080";
  }
  const std::string file = create("4", kSize, "about:blank");
  ok("browser_subscribe_4", "dirty");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("4"));
  std::error_code probe;
  std::filesystem::resize_file(file, kSize, probe);
  std::filesystem::resize_file(file, 0, probe);
  if (probe) {
    ok("cefquitmsgloop");
    GTEST_SKIP() << "the system keeps a mapped file's length: " << probe.message();
  }
  std::filesystem::resize_file(file, kSize);

  std::atomic<bool> done{false};
  std::thread cutter([&] {
    const uintmax_t cuts[] = {0, kSize / 2, 4096, kSize - 1};
    for (int i = 0; !done; ++i) {
      std::error_code ignored;
      std::filesystem::resize_file(file, cuts[i % 4], ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::filesystem::resize_file(file, kSize, ignored);
    }
  });
  EngineState state = freshBlankPage();
  state.viewWidth = kWidth;
  state.viewHeight = kHeight;
  for (int i = 0; i < 15; ++i)
    ok("browser_evt-mousemove_4", std::to_string(100 + i * 20) + ",300,f");
  done = true;
  cutter.join();
  std::filesystem::resize_file(file, kSize);
  EXPECT_EQ(ok("browser_ready_4"), "true");
  ok("browser_evt-mousemove_4", "50,60,f");
  state.mouseX = 50;
  state.mouseY = 60;
  state.mouseInside = true;
  EXPECT_TRUE(latestFrameIs("4", kWidth, kHeight, state.frame()));
  ok("cefquitmsgloop");
  program->sendRaw(":9|exit|\n");
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

}  // namespace
}  // namespace e2e
}  // namespace tavrel
