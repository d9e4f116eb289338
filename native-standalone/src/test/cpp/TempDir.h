// A temporary directory removed with everything in it at the end of a test, with the byte-level
// file helpers of the standalone program's tests. Paths are UTF-8 strings.
#ifndef TAVREL_NATIVE_STANDALONE_TEST_TEMPDIR_H_
#define TAVREL_NATIVE_STANDALONE_TEST_TEMPDIR_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tavrel {
namespace testing {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tavrel-standalone-") : dir(prefix) {}

  const std::string& str() const { return path; }
  std::string file(const std::string& name) const { return path + "/" + name; }

  // Creates `name` holding `bytes`; returns its path.
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string p = file(name);
    std::ofstream out(tavrel::test::utf8Path(p), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  static std::vector<uint8_t> readFile(const std::string& p) {
    std::ifstream in(tavrel::test::utf8Path(p), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
  }

 private:
  test::TempDir dir;
  std::string path = dir.str();
};

}  // namespace testing
}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_TEST_TEMPDIR_H_
