// The CPU a benchmark's child processes use, read from /proc (Linux).
#ifndef TAVREL_BENCH_CHROMIUM_CPU_H_
#define TAVREL_BENCH_CHROMIUM_CPU_H_

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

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

#endif  // TAVREL_BENCH_CHROMIUM_CPU_H_
