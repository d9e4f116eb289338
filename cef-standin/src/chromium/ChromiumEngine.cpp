// Placeholder until the chromium engine lands.
#include <stdexcept>

#include "engine/Engine.h"

namespace cefstandin {

std::unique_ptr<Engine> createChromiumEngine(const EngineConfig&) {
  throw std::runtime_error("chromium engine not built");
}

int runEngineProcess(int, char**) {
  return 1;
}

}  // namespace cefstandin
