/*
 * Builds Chromium's command line and the helper's engine-process command line, reads the latter
 * back, and finds the Chromium executable under an extraction directory. engineProcessArguments
 * writes a ChromiumLaunch as prefixed switches and parseEngineProcessArguments turns them back
 * into one, so the launch settings can cross into another process. resolveChromiumBinary accepts
 * either an executable entry or a directory holding one of several known executable names, and
 * returns its canonical path.
 */
#include "chromium/ChromiumLaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "chromium/ProcessSupport.h"

namespace cefstandin {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so it never matches.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isExecutableFile(const std::string& path) {
  // stat follows symbolic links, so a link to an executable counts. S_ISREG excludes directories,
  // which also carry the execute bit.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> chromiumArguments(const ChromiumLaunch& launch, bool runningAsRoot) {
  // With --remote-debugging-pipe the DevTools protocol travels over a pipe rather than a port. An
  // empty scale falls back to "1".
  std::vector<std::string> arguments = {
      launch.binary,
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + launch.userDataDir,
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--force-device-scale-factor=" + (launch.deviceScale.empty() ? "1" : launch.deviceScale),
      // Chromium's own diagnostics (D-Bus, GPU probing) would fill the host's stderr.
      "--log-level=3",
  };
  if (launch.beginFrameControl) {
    arguments.push_back("--enable-begin-frame-control");
    // Every stage of a frame runs before it is drawn, so a screenshot shows the whole frame.
    arguments.push_back("--run-all-compositor-stages-before-draw");
  }
  if (runningAsRoot) {
    // Chromium's sandbox cannot run as root; anywhere else it stays on.
    arguments.push_back("--no-sandbox");
  }
  return arguments;
}

std::vector<std::string> engineProcessArguments(const std::string& helper,
                                                const ChromiumLaunch& launch) {
  // The scale switch is written even when empty, and then reads back as empty, so
  // chromiumArguments still uses "1".
  std::vector<std::string> arguments = {
      helper, std::string("--type=") + kEngineProcessType, kChromiumSwitch + launch.binary,
      kProfileSwitch + launch.userDataDir, kScaleSwitch + launch.deviceScale};
  if (launch.beginFrameControl)
    arguments.push_back(kBeginFrameSwitch);
  return arguments;
}

bool parseEngineProcessArguments(int argc, char** argv, ChromiumLaunch& launch) {
  // Resetting first means any switch absent from argv leaves its default. argv[0] is skipped, and
  // if a switch repeats, the last one wins.
  launch = ChromiumLaunch();
  for (int i = 1; i < argc; ++i) {
    if (!argv[i])
      continue;
    std::string argument = argv[i];
    if (startsWith(argument, kChromiumSwitch))
      launch.binary = argument.substr(std::strlen(kChromiumSwitch));
    else if (startsWith(argument, kProfileSwitch))
      launch.userDataDir = argument.substr(std::strlen(kProfileSwitch));
    else if (startsWith(argument, kScaleSwitch))
      launch.deviceScale = argument.substr(std::strlen(kScaleSwitch));
    else if (argument == kBeginFrameSwitch)
      launch.beginFrameControl = true;
  }
  // Only the binary and the profile are required; scale and frame control are optional.
  return !launch.binary.empty() && !launch.userDataDir.empty();
}

std::string resolveChromiumBinary(const std::string& extractionDir) {
  std::string entry = extractionDir + "/chromium";
  struct stat info;
  // stat follows links, so a link to a directory is searched as a directory.
  if (::stat(entry.c_str(), &info) != 0) {
    throw std::runtime_error("chromium entry " + entry + " cannot be used: " + systemError(errno));
  }
  std::string binary = entry;
  if (S_ISDIR(info.st_mode)) {
    binary.clear();
    // The first executable found in this order is used.
    for (const char* name : {"chrome-headless-shell", "chromium-headless-shell", "headless_shell",
                             "chrome", "chromium"}) {
      if (isExecutableFile(entry + "/" + name)) {
        binary = entry + "/" + name;
        break;
      }
    }
    if (binary.empty())
      throw std::runtime_error("no Chromium executable found in " + entry);
  } else if (!isExecutableFile(entry)) {
    throw std::runtime_error("chromium entry " + entry + " is not an executable file");
  }
  char resolved[PATH_MAX];
  // realpath resolves links and relative parts into the PATH_MAX buffer it requires.
  if (!::realpath(binary.c_str(), resolved))
    throw std::runtime_error("cannot resolve " + binary + ": " + systemError(errno));
  return resolved;
}

}  // namespace cefstandin
