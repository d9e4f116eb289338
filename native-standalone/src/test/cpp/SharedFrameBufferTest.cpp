#include "SharedFrameBuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const std::string sub = "Zo\xc3\xab-\xd0\x9f\xd1\x91\xd1\x82\xd1\x80";  // Zoë-Пётр
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir.file(sub))));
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
  SharedFrameBuffer buffer(file, 0);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getData()[99], 7);
  EXPECT_EQ(TempDir::readFile(file).size(), 100u);
}

// A sparse file would get its blocks only when frames are written into the view; on a full disk
// that write kills the process. Mapping reserves them.
TEST(SharedFrameBufferTest, MappingReservesTheFilesBlocks) {
  TempDir dir;
  const std::string file = dir.writeFile("frames", {});
  constexpr uint32_t kSize = 4 * 1024 * 1024;
  ASSERT_EQ(::truncate(file.c_str(), kSize), 0);
  SharedFrameBuffer buffer(file, kSize);
  struct stat status;
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_GE(static_cast<uint64_t>(status.st_blocks) * 512, kSize);
  EXPECT_EQ(buffer.currentFileLength(), kSize);
  ASSERT_EQ(::truncate(file.c_str(), 10), 0);
  EXPECT_EQ(buffer.currentFileLength(), 10u);
}

// Writes `text` to `path`; false when it cannot.
bool writeText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0)
    return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// An 8 MiB buffer over a sparse file on a 1 MiB file system: mapping fails with the system's
// text, where an unreserved mapping would take SIGBUS at the first copy. Runs in a child process
// with a private tmpfs (user and mount namespaces); skipped where those are not available.
TEST(SharedFrameBufferTest, FullFileSystemFailsTheMappingNotTheCopy) {
  TempDir dir;
  const std::string mountPoint = dir.file("small");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
  constexpr int kNoNamespace = 3;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
      _exit(kNoNamespace);
    }
    const std::string file = mountPoint + "/frames";
    constexpr uint32_t kSize = 8 * 1024 * 1024;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::ftruncate(fd, kSize) != 0)
      _exit(4);
    ::close(fd);
    try {
      SharedFrameBuffer buffer(file, kSize);
      std::memset(buffer.getData(), 0x11, kSize);
      _exit(5);
    } catch (const std::exception& e) {
      const std::string expected =
          "Failed to setup file mappings: " + std::system_category().message(ENOSPC);
      _exit(e.what() == expected ? 0 : 6);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace)
    GTEST_SKIP() << "no private mount namespace here";
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "5: mapped a buffer the file system cannot hold, "
                                       "6: another failure text";
}

}  // namespace
}  // namespace tavrel
