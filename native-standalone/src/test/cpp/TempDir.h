// A temporary directory removed with everything in it at the end of a test.
#ifndef TAVREL_NATIVE_STANDALONE_TEST_TEMPDIR_H_
#define TAVREL_NATIVE_STANDALONE_TEST_TEMPDIR_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavrel {
namespace testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavrel-standalone-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty())
      std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& str() const { return path; }
  std::string file(const std::string& name) const { return path + "/" + name; }

  // Creates `name` holding `bytes`; returns its path.
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string p = file(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  static std::vector<uint8_t> readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
  }

 private:
  std::string path;
};

}  // namespace testing
}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_TEST_TEMPDIR_H_
