// Where downloads land: a staging file beside the target, renamed whole, removed when not
// completed; a link at the target is replaced, never followed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/DownloadFiles.h"

namespace cefstandin {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode; a missing file yields an empty string.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted, so the comparisons do not depend on the order in which the directory lists its entries.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DownloadFilesTest, AStagedFileAppearsWholeAtItsTargetOrNotAtAll) {
  tavrel::test::TempDir dir("tavrel-downloads-");
  const fs::path root = fs::u8path(dir.str());
  const std::string target = (root / "report.bin").u8string();
  {
    StagingFile staging;
    // Each StagingFile step returns an empty string on success and an error message on failure.
    ASSERT_EQ(staging.create(target), "");
    ASSERT_EQ(staging.write("abc", 3), "");
    EXPECT_FALSE(fs::exists(root / "report.bin"));  // nothing at the target before it is whole
    ASSERT_EQ(staging.write("def", 3), "");
    ASSERT_EQ(staging.commit(), "");
  }
  EXPECT_EQ(readAll(root / "report.bin"), "abcdef");
  {
    StagingFile abandoned;
    ASSERT_EQ(abandoned.create((root / "partial.bin").u8string()), "");
    ASSERT_EQ(abandoned.write("xyz", 3), "");
  }  // not committed: removed
  // Only the committed file remains: the abandoned staging file was deleted when it went out of
  // scope.
  EXPECT_EQ(namesIn(root), std::vector<std::string>{"report.bin"});

  StagingFile refused;
  // A relative target and a target whose directory does not exist are both refused, and neither
  // leaves a file behind.
  EXPECT_NE(refused.create("relative/report.bin"), "");
  EXPECT_NE(refused.create((root / "missing-dir" / "x.bin").u8string()), "");
  EXPECT_EQ(namesIn(root), std::vector<std::string>{"report.bin"});
}

#ifndef _WIN32
TEST(DownloadFilesTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  tavrel::test::TempDir dir("tavrel-downloads-");
  const fs::path root = fs::u8path(dir.str());
  fs::create_directory(root / "private");
  {
    std::ofstream(root / "elsewhere.txt") << "keep me";
    std::ofstream(root / "private" / "guid") << "downloaded";
  }
  fs::create_symlink(root / "elsewhere.txt", root / "target.bin");
  // moveIntoPlace follows the same convention, returning an empty string on success.
  ASSERT_EQ(moveIntoPlace((root / "private" / "guid").string(), (root / "target.bin").string()),
            "");
  EXPECT_FALSE(fs::is_symlink(root / "target.bin"));
  EXPECT_EQ(readAll(root / "target.bin"), "downloaded");
  // The file the link pointed to keeps its content, so the link was replaced rather than written
  // through.
  EXPECT_EQ(readAll(root / "elsewhere.txt"), "keep me");
  EXPECT_FALSE(fs::exists(root / "private" / "guid"));

  // A move that cannot happen removes the source: no partial file stays behind.
  { std::ofstream(root / "private" / "guid2") << "x"; }
  EXPECT_NE(moveIntoPlace((root / "private" / "guid2").string(), (root / "no" / "t.bin").string()),
            "");
  EXPECT_FALSE(fs::exists(root / "private" / "guid2"));
}
#endif

}  // namespace
}  // namespace cefstandin
