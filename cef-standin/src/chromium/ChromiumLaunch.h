// How Chromium is found and started: its command line, and the engine process's command line that
// carries what the engine process needs to start it.
#ifndef TAVREL_STANDIN_CHROMIUM_CHROMIUMLAUNCH_H_
#define TAVREL_STANDIN_CHROMIUM_CHROMIUMLAUNCH_H_

#include <string>
#include <vector>

namespace cefstandin {

// The sub-process type CefExecuteProcess hands to runEngineProcess.
constexpr const char kEngineProcessType[] = "tavrel-engine";
// The engine process's switches.
constexpr const char kChromiumSwitch[] = "--chromium-binary=";
constexpr const char kProfileSwitch[] = "--user-data-dir=";
constexpr const char kScaleSwitch[] = "--device-scale-factor=";
constexpr const char kBeginFrameSwitch[] = "--begin-frame-control";

// What the engine process needs to start Chromium.
struct ChromiumLaunch {
  std::string binary;              // resolved Chromium executable
  std::string userDataDir;         // fresh private profile directory
  std::string deviceScale;         // process-wide device scale factor, e.g. "1" or "2"
  bool beginFrameControl = false;  // pages render only when asked (HeadlessExperimental.beginFrame)
};

// Chromium's command line for `launch` (argv[0] first). The sandbox is switched off only when
// `runningAsRoot`, where Chromium refuses to start with it.
std::vector<std::string> chromiumArguments(const ChromiumLaunch& launch, bool runningAsRoot);

// The helper's command line that makes its CefExecuteProcess run the engine process.
std::vector<std::string> engineProcessArguments(const std::string& helper,
                                                const ChromiumLaunch& launch);

// Reads an engine process command line back; false when a required switch is missing.
bool parseEngineProcessArguments(int argc, char** argv, ChromiumLaunch& launch);

// The Chromium executable an extraction directory's `chromium` entry names: the entry itself or
// its link target, or a known executable inside when it is a directory. Throws std::runtime_error
// with the reason when there is none.
std::string resolveChromiumBinary(const std::string& extractionDir);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_CHROMIUMLAUNCH_H_
