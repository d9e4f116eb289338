// Placeholder until the synthetic engine lands.
#include "engine/Engine.h"

namespace cefstandin {

namespace {
class NullEngine : public Engine {
 public:
  const char* name() const override { return "synthetic"; }
  std::unique_ptr<EngineView> createView(ViewHost&) override { return nullptr; }
  void shutdown() override {}
};
}  // namespace

std::unique_ptr<Engine> createSyntheticEngine(const EngineConfig&) {
  return std::make_unique<NullEngine>();
}

}  // namespace cefstandin
