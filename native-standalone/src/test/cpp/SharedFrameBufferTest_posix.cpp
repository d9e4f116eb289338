// The POSIX side of the frame buffer: blocks reserved as frames need them, a file shortened while
// frames are written, and a full file system (Windows cannot shorten a mapped file, and reserves a
// mapping's blocks itself).
#include "FrameWriter.h"
#include "SharedFrameBuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "standin/testing.h"

namespace tavrel {
namespace {

using testing::TempDir;

// Allocated bytes of `file` (its blocks), or -1.
int64_t allocatedBytes(const std::string& file) {
  struct stat status;
  if (::stat(file.c_str(), &status) != 0)
    return -1;
  return static_cast<int64_t>(status.st_blocks) * 512;
}

// A host's large, sparse file costs only what its frames need: mapping reserves nothing, a frame
// reserves its own bytes, a larger frame grows the reservation.
TEST(SharedFrameBufferTest, BlocksAreReservedAsFramesNeedThem) {
  TempDir dir;
  const std::string file = dir.writeFile("frames", {});
  constexpr uint32_t kSize = 64 * 1024 * 1024;
  ASSERT_EQ(::truncate(file.c_str(), kSize), 0);
  FrameWriter writer("3", file, kSize);
  EXPECT_LT(allocatedBytes(file), 1024 * 1024) << "mapping reserved the file";

  std::string rects;
  std::vector<uint8_t> small(200 * 100 * 4, 0x42);
  ASSERT_TRUE(writer.write(small.data(), 200, 100, true, {}, false, rects));
  const int64_t afterSmall = allocatedBytes(file);
  EXPECT_GE(afterSmall, static_cast<int64_t>(small.size()));
  EXPECT_LT(afterSmall, 1024 * 1024);

  std::vector<uint8_t> large(1920 * 1080 * 4, 0x43);
  ASSERT_TRUE(writer.write(large.data(), 1920, 1080, true, {}, false, rects));
  EXPECT_GE(allocatedBytes(file), static_cast<int64_t>(large.size()));
  EXPECT_LT(allocatedBytes(file), int64_t{16} * 1024 * 1024);
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(large.size() - 1));
  EXPECT_EQ(in.get(), 0x43);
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

// Runs `body` in a child process with a private 1 MiB tmpfs at `mountPoint` (user and mount
// namespaces) and returns its exit status: kNoNamespace where those are not available, -signal
// when a signal killed it.
constexpr int kNoNamespace = 3;
int inSmallFileSystem(const std::string& mountPoint, const std::function<int()>& body) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t child = ::fork();
  if (child < 0)
    return -1000;
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
      _exit(kNoNamespace);
    }
    _exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child)
    return -1001;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// A frame the file system cannot hold is dropped (the WARNING names the browser) where a copy
// into the view would take SIGBUS, and so is one after the host shortened the file, filled the
// disk and lengthened the file again (the blocks reserved before are gone); smaller frames go on.
TEST(SharedFrameBufferTest, FullFileSystemDropsTheFrameNotTheProgram) {
  TempDir dir;
  const std::string mountPoint = dir.file("small");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
  const int status = inSmallFileSystem(mountPoint, [&] {
    std::vector<std::string> warnings;
    cefstandin::testing::setLogCapture([&](const cefstandin::testing::LogRecord& r) {
      if (r.severity == 1)
        warnings.push_back(r.message);
    });
    const std::string file = mountPoint + "/frames";
    constexpr uint32_t kSize = 8 * 1024 * 1024;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::ftruncate(fd, kSize) != 0)
      return 4;
    try {
      FrameWriter writer("5", file, kSize);
      std::string rects;
      std::vector<uint8_t> big(1024 * 1024 * 2, 0x11);  // 2 MiB on a 1 MiB file system
      if (writer.write(big.data(), 1024, 512, true, {}, false, rects))
        return 5;
      if (warnings.empty() ||
          warnings[0].find("frame dropped: the buffer file of browser 5") != 0 ||
          warnings[0].find(std::system_category().message(ENOSPC)) == std::string::npos)
        return 6;
      std::vector<uint8_t> small(64 * 64 * 4, 0x22);
      if (!writer.write(small.data(), 64, 64, true, {}, false, rects))
        return 7;
      // Shorten, fill the disk with another file, lengthen again: the reserved blocks are gone.
      if (::ftruncate(fd, 0) != 0)
        return 8;
      const int filler = ::open((mountPoint + "/filler").c_str(), O_RDWR | O_CREAT, 0600);
      std::vector<uint8_t> chunk(64 * 1024, 0x33);
      while (::write(filler, chunk.data(), chunk.size()) > 0) {
      }
      if (::ftruncate(fd, kSize) != 0)
        return 9;
      if (writer.write(small.data(), 64, 64, true, {}, false, rects))
        return 10;
    } catch (const std::exception&) {
      return 11;
    }
    ::close(fd);
    return 0;
  });
  if (status == kNoNamespace)
    GTEST_SKIP() << "no private mount namespace here";
  ASSERT_GE(status, 0) << "killed by signal " << -status;
  EXPECT_EQ(status, 0) << "5/10: a frame the disk cannot hold was written, 6: no such WARNING, "
                          "7: a small frame was dropped, 11: mapping failed";
}

// The host cuts its file again and again (to nothing, to half a frame) and restores it while
// 1080p frames are written: frames are written or dropped, and the process lives on.
TEST(SharedFrameBufferTest, ShorteningTheFileWhileFramesAreWrittenNeverKills) {
  TempDir dir;
  const std::string file = dir.writeFile("frames", {});
  constexpr int kWidth = 1920, kHeight = 1080;
  constexpr uint32_t kSize = kWidth * kHeight * 4;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FrameWriter writer("9", file, kSize);
    std::atomic<bool> done{false};
    std::thread host([&] {
      const off_t cuts[] = {0, kSize / 2, 4096, kSize - 1};
      for (int i = 0; !done; ++i) {
        if (::truncate(file.c_str(), cuts[i % 4]) != 0 || ::truncate(file.c_str(), kSize) != 0)
          _exit(3);
      }
    });
    std::vector<uint8_t> frame(kSize);
    std::string rects;
    int written = 0;
    for (int i = 0; i < 150; ++i) {
      std::memset(frame.data(), i, frame.size());
      written += writer.write(frame.data(), kWidth, kHeight, true, {}, false, rects) ? 1 : 0;
    }
    done = true;
    host.join();
    // Restored: the next frame goes in whole.
    std::memset(frame.data(), 0x7E, frame.size());
    if (!writer.write(frame.data(), kWidth, kHeight, true, {}, false, rects))
      _exit(4);
    _exit(TempDir::readFile(file).at(kSize - 1) == 0x7E ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tavrel
