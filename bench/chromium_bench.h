// What the benchmarks of the chromium engine share: the directory the runtime extracts to (Chromium
// and the helper linked in, the animated page written), the message loop pumped until a condition,
// and the CPU of the benchmark's child processes, read from /proc (Linux).
#ifndef TAVREL_BENCH_CHROMIUM_BENCH_H_
#define TAVREL_BENCH_CHROMIUM_BENCH_H_

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chromium_raw.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace bench {

// A temporary directory with links to the build's Chromium and helper and the animated page.
struct EngineDirectory {
  std::filesystem::path path;
  std::string chromium;  // the Chromium binary, resolved
  std::string url;       // of the animated page
};

// Says why and answers nothing when the build has no Chromium or no directory can be made.
inline std::optional<EngineDirectory> engineDirectory(const char* benchmark) {
  namespace fs = std::filesystem;
  const fs::path dist = TAVREL_DIST_DIR;
  if (!fs::exists(dist / "chromium")) {
    std::printf("%s: no Chromium linked in %s; nothing to measure\n", benchmark, dist.c_str());
    return std::nullopt;
  }
  std::string dirTemplate = (fs::temp_directory_path() / "tavrel-bench-XXXXXX").string();
  if (!::mkdtemp(dirTemplate.data())) {
    std::printf("%s: cannot make a temporary directory\n", benchmark);
    return std::nullopt;
  }
  EngineDirectory made{dirTemplate, fs::canonical(dist / "chromium").string(), ""};
  fs::create_symlink(made.chromium, made.path / "chromium");
  fs::create_symlink(dist / "tavrel-helper", made.path / "tavrel-helper");
  std::ofstream(made.path / "animated.html") << animatedPage();
  made.url = "file://" + (made.path / "animated.html").string();
  return made;
}

// Starts the runtime on the directory's helper, its log in debug.log there; false when it fails.
inline bool startRuntime(const std::filesystem::path& extraction) {
  CefSettings settings;
  settings.windowless_rendering_enabled = 1;
  CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
  CefString(&settings.resources_dir_path) = extraction.string();
  CefString(&settings.log_file) = (extraction / "debug.log").string();
  return CefInitialize(CefMainArgs(), settings, nullptr, nullptr);
}

// A windowless browser of `client` showing `url`, with default settings.
inline void createBrowser(CefRefPtr<CefClient> client, const std::string& url) {
  CefWindowInfo info;
  info.SetAsWindowless(kNullWindowHandle);
  CefBrowserSettings browserSettings;
  CefBrowserHost::CreateBrowser(info, client, url, browserSettings, nullptr, nullptr);
}

// Runs the runtime's message loop until `done` or `seconds` have passed (false then).
inline bool pumpUntil(const std::function<bool()>& done, double seconds) {
  auto start = Clock::now();
  while (!done()) {
    if (secondsSince(start) > seconds)
      return false;
    CefDoMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// CPU seconds (user + system, utime + stime of /proc/<pid>/stat) used so far by this process's
// descendants that still run.
inline double descendantsCpuSeconds() {
  namespace fs = std::filesystem;
  std::map<int, int> parents;
  std::map<int, double> cpu;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field)
      values.push_back(field);
    if (values.size() < 13)
      continue;
    int pid = std::stoi(name);
    parents[pid] = std::stoi(values[1]);
    cpu[pid] = (std::stod(values[11]) + std::stod(values[12])) / ticks;
  }
  double total = 0;
  for (const auto& p : cpu) {
    for (int up = p.first; up > 1 && parents.count(up); up = parents[up]) {
      if (parents[up] == ::getpid()) {
        total += p.second;
        break;
      }
    }
  }
  return total;
}

}  // namespace bench

#endif  // TAVREL_BENCH_CHROMIUM_BENCH_H_
