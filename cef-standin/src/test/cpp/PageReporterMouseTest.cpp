// The mouse reporter's context-menu messages as CEF's context-menu values.
#include "chromium/PageMouseReporter.h"

#include <gtest/gtest.h>

namespace cefstandin {
namespace {

using nlohmann::json;

// A "contextmenu" report parsed by contextMenuSpot into coordinates, URLs, media type, text and
// CEF type and edit flags.
TEST(PageReporterMouseTest, AContextMenuMessageBecomesItsSpot) {
  const ContextMenuSpot link = contextMenuSpot(json::parse(
      R"({"kind":"contextmenu","x":12.4,"y":30,"link":"http://h/a","src":"http://h/i.png",
          "media":"img","title":"T","selection":"","editable":false,"canUndo":false,
          "canCopy":false,"canSelectAll":true})"));
  // The fractional 12.4 becomes the integer 12.
  EXPECT_EQ(link.x, 12);
  EXPECT_EQ(link.y, 30);
  EXPECT_EQ(link.linkUrl, "http://h/a");
  EXPECT_EQ(link.sourceUrl, "http://h/i.png");
  EXPECT_EQ(link.mediaType, CM_MEDIATYPE_IMAGE);
  EXPECT_EQ(link.titleText, "T");
  EXPECT_FALSE(link.editable);
  // A link gives LINK and a source URL gives MEDIA; the empty selection adds no SELECTION.
  EXPECT_EQ(link.typeFlags,
            static_cast<uint32_t>(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK | CM_TYPEFLAG_MEDIA));
  // canSelectAll is the only true can* field, so it is the only edit flag set.
  EXPECT_EQ(link.editFlags, static_cast<uint32_t>(CM_EDITFLAG_CAN_SELECT_ALL));

  const ContextMenuSpot field = contextMenuSpot(json::parse(
      R"({"kind":"contextmenu","x":1,"y":2,"selection":"ab","editable":true,"canUndo":true,
          "canRedo":false,"canCut":true,"canCopy":true,"canPaste":true,"canDelete":true,
          "canSelectAll":true,"media":"video"})"));
  // A non-empty selection adds SELECTION and editable adds EDITABLE; with no link there is no
  // LINK.
  EXPECT_EQ(field.typeFlags, static_cast<uint32_t>(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_MEDIA |
                                                   CM_TYPEFLAG_SELECTION | CM_TYPEFLAG_EDITABLE));
  EXPECT_EQ(field.mediaType, CM_MEDIATYPE_VIDEO);
  // canRedo is false, so its flag is missing from an otherwise full set.
  EXPECT_EQ(field.editFlags,
            static_cast<uint32_t>(CM_EDITFLAG_CAN_UNDO | CM_EDITFLAG_CAN_CUT |
                                  CM_EDITFLAG_CAN_COPY | CM_EDITFLAG_CAN_PASTE |
                                  CM_EDITFLAG_CAN_DELETE | CM_EDITFLAG_CAN_SELECT_ALL));

  // Fields of the wrong type or missing read as absent: the page cannot make the host misread.
  const ContextMenuSpot odd = contextMenuSpot(
      json::parse(R"({"kind":"contextmenu","x":"1","link":5,"editable":"yes","canPaste":1})"));
  // x given as the string "1" reads as 0, not as 1.
  EXPECT_EQ(odd.x, 0);
  EXPECT_EQ(odd.linkUrl, "");
  EXPECT_FALSE(odd.editable);
  // canPaste given as the integer 1 does not count as true.
  EXPECT_EQ(odd.editFlags, static_cast<uint32_t>(CM_EDITFLAG_NONE));
  // PAGE is set in all three spots, even when every other field is unusable.
  EXPECT_EQ(odd.typeFlags, static_cast<uint32_t>(CM_TYPEFLAG_PAGE));
}

}  // namespace
}  // namespace cefstandin
