// The chromium engine drives Debian's headless Chromium through POSIX processes and pipes, so a
// Windows build of the runtime has the synthetic engine only. An extraction directory that asks for
// chromium gets a clear refusal instead of a half-started engine.
#include <stdexcept>

#include <cstdio>

#include "Runtime.h"
#include "engine/Engine.h"

namespace cefstandin {

std::unique_ptr<Engine> createChromiumEngine(const EngineConfig& config) {
  throw std::runtime_error("the chromium engine runs on Linux only; " + config.extractionDir +
                           " holds an entry named chromium");
}

int runEngineProcess(int, char**) {
  std::fprintf(stderr, "engine process: the chromium engine runs on Linux only\n");
  return 1;
}

}  // namespace cefstandin
