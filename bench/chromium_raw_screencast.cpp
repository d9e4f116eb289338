// Chromium's own screencast of any page, read straight off its DevTools pipe: the limit the Java
// benchmark and the demo print beside their own figures, measured on their page in their run.
//
// Usage: chromium_raw_screencast URL [--seconds S] [--clicks N] [--size WxH]
//                                [--button X,Y,IDLE,CLICKED] [--dist DIR]
// IDLE and CLICKED are the button's colours as RRGGBB; each click toggles between them.
// Prints a readable line, then "raw_screencast_fps <value>" and "raw_screencast_click_ms <median>"
// (nan when no click reached a frame). Exit code 0, or 2 on a bad command line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "chromium_raw.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

bool parseInts(const std::string& text, char separator, std::vector<long>& out, int base = 10) {
  out.clear();
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    std::string part =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char* stop = nullptr;
    long value = std::strtol(part.c_str(), &stop, base);
    if (part.empty() || *stop != '\0' || value < 0)
      return false;
    out.push_back(value);
    if (end == std::string::npos)
      return true;
    start = end + 1;
  }
}

int usage(const char* problem) {
  std::fprintf(stderr,
               "chromium_raw_screencast: %s\n"
               "usage: chromium_raw_screencast URL [--seconds S] [--clicks N] [--size WxH]\n"
               "                               [--button X,Y,IDLE,CLICKED] [--dist DIR]\n",
               problem);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  PageUnderTest page;
  double seconds = 5;
  int clicks = 15;
  fs::path dist = TAVREL_DIST_DIR;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    std::vector<long> values;
    if (arg == "--seconds" && hasValue) {
      seconds = std::atof(argv[++i]);
      if (!(seconds > 0))
        return usage("--seconds takes a number > 0");
    } else if (arg == "--clicks" && hasValue) {
      clicks = std::atoi(argv[++i]);
    } else if (arg == "--size" && hasValue) {
      if (!parseInts(argv[++i], 'x', values) || values.size() != 2 || values[0] < 1 ||
          values[1] < 1)
        return usage("--size takes WxH");
      page.width = static_cast<int>(values[0]);
      page.height = static_cast<int>(values[1]);
    } else if (arg == "--button" && hasValue) {
      std::string text = argv[++i];
      std::vector<long> position, colours;
      size_t split = text.find(',', text.find(',') + 1);
      if (split == std::string::npos || !parseInts(text.substr(0, split), ',', position) ||
          !parseInts(text.substr(split + 1), ',', colours, 16) || position.size() != 2 ||
          colours.size() != 2)
        return usage("--button takes X,Y,IDLE,CLICKED");
      page.buttonX = static_cast<int>(position[0]);
      page.buttonY = static_cast<int>(position[1]);
      page.idle = 0xFF000000u | static_cast<uint32_t>(colours[0]);
      page.clicked = 0xFF000000u | static_cast<uint32_t>(colours[1]);
    } else if (arg == "--dist" && hasValue) {
      dist = argv[++i];
    } else if (arg.rfind("--", 0) != 0 && page.url.empty()) {
      page.url = arg;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (page.url.empty())
    return usage("no URL");
  Figures figures;
  try {
    if (!fs::exists(dist / "chromium")) {
      std::printf("chromium_raw_screencast: no Chromium linked in %s\n", dist.c_str());
    } else {
      RawChromium raw(fs::canonical(dist / "chromium").string(), page, "png",
                      RawChromium::Mode::kScreencast);
      figures = raw.measure(seconds, clicks);
      std::printf("raw DevTools screencast (PNG): %.1f frames/s; click to frame %s\n",
                  figures.framesPerSecond, latencyText(figures).c_str());
    }
  } catch (const std::exception& e) {
    std::printf("chromium_raw_screencast: stopped: %s\n", e.what());
  }
  std::printf("raw_screencast_fps %.3f\n", figures.framesPerSecond);
  std::printf("raw_screencast_click_ms %.3f\n",
              figures.latenciesMs.empty() ? std::nan("") : median(figures.latenciesMs));
  return 0;
}
