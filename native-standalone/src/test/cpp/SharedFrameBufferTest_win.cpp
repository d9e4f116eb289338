// The Windows side of the frame buffer with a host that holds its file open delete-on-close, as the
// Java host does there (a mapped file's name cannot be removed on Windows): the program still opens
// and maps the file, frames reach the host's view, and the file goes once the host's handle and
// the program's view are gone, whichever goes first. A killed host's handles are closed by the
// system, which is what closing them here does.
#include "FrameWriter.h"
#include "SharedFrameBuffer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WideText.h"

namespace tavrel {
namespace {

using testing::TempDir;

bool exists(const std::string& file) {
  return GetFileAttributesW(utf8ToWide(file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The host's side: the file opened delete-on-close, sharing everything (as Java's DELETE_ON_CLOSE
// channel opens it), and a read-only view of `size` bytes.
class DeleteOnCloseHost {
 public:
  DeleteOnCloseHost(const std::string& file, uint32_t size) {
    handle = CreateFileW(utf8ToWide(file).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, size, nullptr);
    EXPECT_NE(mapping, nullptr) << GetLastError();
    view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size));
    EXPECT_NE(view, nullptr) << GetLastError();
  }
  ~DeleteOnCloseHost() { close(); }

  const uint8_t* pixels() const { return view; }

  void close() {
    if (view)
      UnmapViewOfFile(view);
    if (mapping)
      CloseHandle(mapping);
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
    view = nullptr;
    mapping = nullptr;
    handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE mapping = nullptr;
  const uint8_t* view = nullptr;
};

TEST(SharedFrameBufferWindowsTest, AFileHeldDeleteOnCloseIsMappedAndGoesWithItsLastUser) {
  constexpr int kWidth = 64, kHeight = 32;
  constexpr uint32_t kSize = kWidth * kHeight * 4;
  const std::vector<uint8_t> frame(kSize, 0x5C);
  for (bool hostGoesFirst : {true, false}) {
    SCOPED_TRACE(hostGoesFirst ? "host closes first" : "program closes first");
    TempDir dir;
    const std::string file = dir.writeFile("frames", std::vector<uint8_t>(kSize, 0));
    DeleteOnCloseHost host(file, kSize);
    auto writer = std::make_unique<FrameWriter>("7", file, kSize);
    std::string rects;
    ASSERT_TRUE(writer->write(frame.data(), kWidth, kHeight, true, {}, false, rects));
    ASSERT_NE(host.pixels(), nullptr);
    EXPECT_EQ(0, std::memcmp(host.pixels(), frame.data(), kSize));

    if (hostGoesFirst) {
      host.close();
      // The program's view outlives the host's handle and still takes frames.
      EXPECT_TRUE(writer->write(frame.data(), kWidth, kHeight, true, {}, false, rects));
      writer.reset();
    } else {
      writer.reset();
      EXPECT_TRUE(exists(file)) << "the host still holds its file";
      host.close();
    }
    EXPECT_FALSE(exists(file)) << "the file outlived both of its users";
  }
}

}  // namespace
}  // namespace tavrel
