// The dropped-frame account: the first drop names its cause and the cure, then one line per 100.
#include "DroppedFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/testing.h"

namespace tavrel {
namespace {

// Of 250 drops, drop 1 writes the full line, and the counts 100 and 200 write one line each; 250
// writes none, since 300 is not reached.
TEST(DroppedFramesTest, FirstDropNamesTheCureThenOneLinePerHundred) {
  std::vector<std::pair<int, std::string>> lines;
  cefstandin::testing::setLogCapture([&lines](const cefstandin::testing::LogRecord& record) {
    // Only lines from DroppedFrames.cpp count, so log output from anything else cannot shift the
    // expected three.
    if (record.file == "DroppedFrames.cpp")
      lines.emplace_back(record.severity, record.message);
  });
  DroppedFrames dropped;
  for (int i = 0; i < 250; ++i)
    dropped.add(1920, 1080, i == 0 ? "java.lang.OutOfMemoryError: Cannot reserve" : "other");
  // The capture is removed before the assertions because the lambda refers to `lines`, a local
  // that dies when the test ends.
  cefstandin::testing::setLogCapture({});

  EXPECT_EQ(dropped.count(), 250u);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines)
    EXPECT_EQ(line.first, 2) << line.second;  // ERROR
  EXPECT_EQ(lines[0].second,
            "OnPaint: no direct buffer for a frame of 1920x1080 (java.lang.OutOfMemoryError: "
            "Cannot reserve), frame dropped; raise -XX:MaxDirectMemorySize or give the peer "
            "reused buffers (tarnwick.cef.jni.ReusedFrameBuffers)");
  EXPECT_EQ(lines[1].second, "OnPaint: 100 frames dropped so far for want of a direct buffer");
  EXPECT_EQ(lines[2].second, "OnPaint: 200 frames dropped so far for want of a direct buffer");
}

}  // namespace
}  // namespace tavrel
