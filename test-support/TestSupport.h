// Small helpers shared by the test suites: temporary directories, log files, bounded waits.
#ifndef TAVREL_TEST_SUPPORT_H_
#define TAVREL_TEST_SUPPORT_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavrel {
namespace test {

// A path from UTF-8 text and back: the suites compile as C++17 (the stand-in's) and C++20 (the
// product's), where std::filesystem's UTF-8 calls differ (u8path is deprecated, u8string returns
// std::u8string).
inline std::filesystem::path utf8Path(const std::string& text) {
#if defined(__cpp_char8_t)
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::u8path(text);
#endif
}
template <typename Utf8String>
std::string utf8Text(const Utf8String& text) {
  return std::string(text.begin(), text.end());
}

// A fresh directory under the system's temporary directory, removed with everything in it when the
// object goes away. Names and str() are UTF-8, the narrow text of the system on every platform.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tavrel-test-") {
    std::random_device seed;
    std::mt19937_64 random(
        (static_cast<uint64_t>(seed()) << 32) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[17];
      std::snprintf(suffix, sizeof(suffix), "%016llx",
                    static_cast<unsigned long long>(random()));
      path_ = base / utf8Path(prefix + suffix);
      // False when the name is taken: try another one. Other failures throw.
      if (std::filesystem::create_directory(path_))
        return;
    }
    throw std::runtime_error("no free temporary directory name for " + prefix);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return utf8Text(path_.u8string()); }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / utf8Path(name);
  }

 private:
  std::filesystem::path path_;
};

// `file` as a file: URL ("file:///tmp/x", "file:///C:/Temp/x"), UTF-8 and not escaped.
inline std::string fileUrl(const std::filesystem::path& file) {
  const std::string generic = utf8Text(file.generic_u8string());
  return (!generic.empty() && generic[0] == '/' ? "file://" : "file:///") + generic;
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The log lines whose message (text after "] ") equals `message` exactly.
inline std::vector<std::string> logLinesWithMessage(const std::filesystem::path& file,
                                                    const std::string& message) {
  std::vector<std::string> out;
  for (const std::string& line : readLines(file)) {
    const auto pos = line.find("] ");
    if (pos != std::string::npos && line.substr(pos + 2) == message)
      out.push_back(line);
  }
  return out;
}

// Calls `step` (for example one pump of the message loop) until `done` holds or `timeout` passes.
// Returns whether `done` held.
inline bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    if (step)
      step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test
}  // namespace tavrel

#endif  // TAVREL_TEST_SUPPORT_H_
