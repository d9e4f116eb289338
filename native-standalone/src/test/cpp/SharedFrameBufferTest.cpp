/*
 * Tests SharedFrameBuffer, which opens a file, lengthens it when it is shorter than the requested
 * size, and maps it so that writes through getData reach the file. A failure throws a message that
 * names the failed step, followed by the system's error text.
 */
#include "SharedFrameBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "TempDir.h"

namespace tavrel {
namespace {

using testing::TempDir;

// Returns the text of the exception thrown while constructing, or "no failure" when construction
// succeeds.
std::string failureOf(const std::string& file, uint32_t size) {
  try {
    SharedFrameBuffer buffer(file, size);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST(SharedFrameBufferTest, FailuresNameTheStepAndTheSystemError) {
  TempDir dir;
  ASSERT_FALSE(dir.str().empty());
  const std::string empty = dir.writeFile("empty", {});
  // A missing file gives exactly the ENOENT text after the prefix.
  EXPECT_EQ(failureOf(dir.file("missing"), 16),
            "Failed to open buffer file: " + std::system_category().message(ENOENT));
  // A directory cannot be opened for writing.
  EXPECT_EQ(failureOf(dir.str(), 16).rfind("Failed to open buffer file: ", 0), 0u);
  // Size 0 takes the file's length, and an empty file cannot be mapped.
  EXPECT_EQ(failureOf(empty, 0).rfind("Failed to setup file mappings: ", 0), 0u)
      << failureOf(empty, 0);
}

TEST(SharedFrameBufferTest, ShortFileIsExtendedAndWritesReachTheFile) {
  TempDir dir;
  // The 3-byte file is lengthened to 1920000 bytes, and its original bytes stay in place.
  const std::string file = dir.writeFile("frames", {1, 2, 3});
  {
    SharedFrameBuffer buffer(file, 800 * 600 * 4);
    EXPECT_EQ(buffer.getSize(), 800u * 600u * 4u);
    ASSERT_NE(buffer.getData(), nullptr);
    EXPECT_EQ(buffer.getData()[2], 3);
    std::memset(buffer.getData(), 0xAB, buffer.getSize());
  }
  // The file stays with the last frame after the buffer is gone.
  const std::vector<uint8_t> bytes = TempDir::readFile(file);
  ASSERT_EQ(bytes.size(), 800u * 600u * 4u);
  EXPECT_EQ(bytes.front(), 0xAB);
  EXPECT_EQ(bytes.back(), 0xAB);
}

TEST(SharedFrameBufferTest, NonAsciiPathIsTheHostsUtf8Text) {
  TempDir dir;
  // The path is UTF-8 bytes; utf8Path converts it for std::filesystem.
  const std::string sub = "Zo\xc3\xab-\xd0\x9f\xd1\x91\xd1\x82\xd1\x80";  // Zoë-Пётр
  ASSERT_TRUE(std::filesystem::create_directory(tavrel::test::utf8Path(dir.file(sub))));
  const std::string file = dir.writeFile(sub + "/frames", {});
  {
    SharedFrameBuffer buffer(file, 16);
    std::memset(buffer.getData(), 0x5A, buffer.getSize());
  }
  EXPECT_EQ(TempDir::readFile(file), std::vector<uint8_t>(16, 0x5A));
}

TEST(SharedFrameBufferTest, SizeZeroMapsAnExistingFileWhole) {
  TempDir dir;
  const std::string file = dir.writeFile("frames", std::vector<uint8_t>(100, 7));
  // Size 0 maps the existing file whole, yet getSize reports 0, and the file's length stays 100.
  SharedFrameBuffer buffer(file, 0);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getData()[99], 7);
  EXPECT_EQ(TempDir::readFile(file).size(), 100u);
}

}  // namespace
}  // namespace tavrel
