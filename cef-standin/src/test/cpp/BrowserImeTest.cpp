// Input-method composition on the synthetic engine: the composition in the focused text field, its
// commit and cancel, and the character bounds reported for it (SyntheticEngine.h).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "engine/SyntheticEngine.h"
#include "include/cef_browser.h"

namespace cefstandin {
namespace {

using namespace synthetic;
using namespace browsertest;

TEST_F(BrowserTest, ACompositionIsPartOfTheFieldUntilCommittedOrCancelled) {
  CefRefPtr<RecordingClient> client = openBrowser("https://example.test/ime");
  CefRefPtr<RecordingRenderHandler> render = client->render;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  // No underlines. compose passes an invalid replacement range and an empty selection at 0.
  const std::vector<CefCompositionUnderline> none;
  auto compose = [&](const char* utf8) {
    host->ImeSetComposition(CefString(std::string(utf8)), none, CefRange::InvalidRange(),
                            CefRange(0, 0));
  };
  // View 40x30: characters at y 15, 8x16 each.
  struct Step {
    const char* name;
    std::function<void()> run;
    int textLength;
    std::string textUtf16le;
    const char* report;  // the last range report, "" for none at all
  };
  const Step steps[] = {
      {"without focus nothing composes",
       [&] {
         compose("x");
         // Composing without focus changes nothing, so an invalidate supplies the paint the loop
         // waits for.
         host->Invalidate(PET_VIEW);
       },
       0, "", ""},
      {"a composition shows in the field",
       [&] {
         host->SetFocus(true);
         compose("\xe3\x81\xab\xe3\x81\xbb\xe3\x82\x93");  // にほん
       },
       3, std::string("\x6b\x30\x7b\x30\x93\x30", 6), "0-3 0,15,8,16 8,15,8,16 16,15,8,16"},
      {"an update replaces it", [&] { compose("\xe6\x97\xa5"); },  // 日
       1, std::string("\xe5\x65", 2), "0-1 0,15,8,16"},
      {"a commit takes its place",
       [&] {
         // The commit replaces the composition. The report becomes the empty range 2-2, at the end
         // of the two committed characters.
         host->ImeCommitText(CefString(std::string("\xe6\x97\xa5\xe6\x9c\xac")),  // 日本
                             CefRange::InvalidRange(), 0);
       },
       2, std::string("\xe5\x65\x2c\x67", 4), "2-2"},
      {"a cancelled composition leaves nothing",
       [&] {
         compose("ka");
         // Cancel drops the composition, leaving the committed text and the same report.
         host->ImeCancelComposition();
       },
       2, std::string("\xe5\x65\x2c\x67", 4), "2-2"},
      {"a finished composition stays",
       [&] {
         compose("!");
         // Finishing with false keeps the composed character in the field, raising the length to
         // 3.
         host->ImeFinishComposingText(false);
       },
       3, std::string("\xe5\x65\x2c\x67!\0", 6), "3-3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int paints = render->paints;
    step.run();
    // Each step must produce a paint; its slots and the latest range report are then read from
    // that frame.
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    EXPECT_EQ(render->slot(kSlotTextLength), encodeValue(step.textLength));
    EXPECT_EQ(render->slot(kSlotTextHash), encodeValue(fnv1a32(step.textUtf16le)));
    // An empty list means no range has been reported yet, as after the first step.
    EXPECT_EQ(render->imeRanges.empty() ? "" : render->imeRanges.back(), step.report);
  }
}

}  // namespace
}  // namespace cefstandin
