// The chromium engine's mapping of CSS cursors to CEF's cursor types.
#include <gtest/gtest.h>

#include "chromium/PageReporter.h"

namespace cefstandin {
namespace {

TEST(PageReporterTest, CssCursorsMapToCefTypes) {
  const std::pair<const char*, cef_cursor_type_t> cases[] = {
      {"auto", CT_POINTER},
      {"default", CT_POINTER},
      {"pointer", CT_HAND},
      {"text", CT_IBEAM},
      {"wait", CT_WAIT},
      {"crosshair", CT_CROSS},
      {"move", CT_MOVE},
      {"not-allowed", CT_NOTALLOWED},
      {"none", CT_NONE},
      {"n-resize", CT_NORTHRESIZE},
      {"se-resize", CT_SOUTHEASTRESIZE},
      {"ew-resize", CT_EASTWESTRESIZE},
      {"nwse-resize", CT_NORTHWESTSOUTHEASTRESIZE},
      {"col-resize", CT_COLUMNRESIZE},
      // Images first, the keyword last; a URL may hold commas and brackets.
      {"url(\"a,b.png\") 4 4, url(c.cur), pointer", CT_HAND},
      {"  TEXT ", CT_IBEAM},
      {"url(x.png) 1 1", CT_POINTER},
      {"", CT_POINTER},
      {"-webkit-grab", CT_POINTER},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cursorTypeForCss(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace cefstandin
