// Nothing: the fake distribution's libcef implements CEF's C++ API itself.
namespace {
[[maybe_unused]] constexpr int kEmptyWrapper = 0;
}  // namespace
