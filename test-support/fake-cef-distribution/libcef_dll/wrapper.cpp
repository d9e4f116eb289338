// Nothing: a real distribution's wrapper sources are generated for its release and not kept here.
#include "include/cef_version.h"

namespace {
[[maybe_unused]] constexpr const char* kStubOf = CEF_VERSION;
}  // namespace
