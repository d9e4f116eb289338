// The POSIX side of the frame buffer: reserved blocks, a file shortened under the mapping, and a
// full file system (Windows cannot shorten a mapped file, and reserves a mapping's blocks itself).
#include "SharedFrameBuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "TempDir.h"

namespace tavrel {
namespace {

using testing::TempDir;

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
