// Drags on the synthetic engine (SyntheticEngine.h): drops answered by the view's left half and
// landing in the title, and the link region's drag, declined or run to its end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "include/cef_display_handler.h"
#include "include/cef_drag_data.h"

namespace cefstandin {
namespace {

using namespace synthetic;
using namespace browsertest;

// Records the drag callbacks; StartDragging answers `runDrags`. UI thread only.
class DragRenderHandler : public RecordingRenderHandler {
 public:
  // Returned from StartDragging. False declines the drag, and the page reports "dragend 0" at
  // once. True lets the drag run until DragSourceSystemDragEnded.
  bool runDrags = false;
  // One entry per StartDragging call. The link test expects kLinkUrl as both link and text, and
  // ops 3, the copy and link bits of CEF's mask together.
  std::vector<std::string> drags;    // "<link>|<text>|<ops>|<x>,<y>"
  // Holds CEF's operation values: 0 is none, 1 copy and 2 link. The drop test clears it before
  // each case.
  std::vector<int> cursors;          // UpdateDragCursor operations

  bool StartDragging(CefRefPtr<CefBrowser>,
                     CefRefPtr<CefDragData> data,
                     DragOperationsMask allowed_ops,
                     int x,
                     int y) override {
    drags.push_back(data->GetLinkURL().ToString() + "|" + data->GetFragmentText().ToString() +
                    "|" + std::to_string(allowed_ops) + "|" + std::to_string(x) + "," +
                    std::to_string(y));
    return runDrags;
  }
  void UpdateDragCursor(CefRefPtr<CefBrowser>, DragOperation operation) override {
    cursors.push_back(static_cast<int>(operation));
  }
};

// Adds a display handler to the recording client, because the synthetic page reports its drop and
// drag-end results through its title and the tests read them from `titles`.
class TitledClient : public RecordingClient, public CefDisplayHandler {
 public:
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    titles.push_back(title.ToString());
  }
  std::vector<std::string> titles;
};

// Builds a mouse event at view point (x, y). Drag moves need EVENTFLAG_LEFT_MOUSE_BUTTON in
// `modifiers`; a move without it starts no drag.
CefMouseEvent at(int x, int y, uint32_t modifiers = 0) {
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = modifiers;
  return event;
}

CefRefPtr<CefDragData> textDrag(const char* text) {
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(text);
  return data;
}

class BrowserDragTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    client = new TitledClient();
    render = new DragRenderHandler();
    // The drag handler replaces the client's default one before the browser is created. That way
    // openBrowser waits for this handler's paints and the drag callbacks land here.
    client->render = render;
    openBrowser("https://example.test/drag", client);
    // Taken only after openBrowser, because the client's `browser` is set in OnAfterCreated.
    host = client->browser->GetHost();
  }
  // Runs what was sent and returns the title the page set meanwhile ("" for none).
  std::string settle() {
    // Only titles added after this point count, so a title left by an earlier case is never
    // returned as this one's.
    const size_t before = client->titles.size();
    const int paints = render->paints;
    host->Invalidate(PET_VIEW);  // a paint after the calls: they have all run by then
    EXPECT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    return client->titles.size() > before ? client->titles.back() : "";
  }

  CefRefPtr<TitledClient> client;
  CefRefPtr<DragRenderHandler> render;
  CefRefPtr<CefBrowserHost> host;
};

TEST_F(BrowserDragTest, DropsAreAnsweredByTheLeftHalfAndLandInTheTitle) {
  CefRefPtr<CefDragData> files = CefDragData::Create();
  // With an empty display name the title shows the path's last part, a.txt. The second file shows
  // its display name, shown.bin, instead of b.bin.
  files->AddFile("/tmp/dir/a.txt", CefString());
  files->AddFile("/tmp/b.bin", "shown.bin");
  CefRefPtr<CefDragData> link = CefDragData::Create();
  link->SetLinkURL("https://example.test/x");
  // The view is 40 wide: x < 20 accepts.
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<int> cursors;
    std::string title;
  };
  // The cases share one browser, so each ends with a drop or a leave and leaves no drag entered
  // for the next.
  const Case cases[] = {
      {"text dropped where accepted, as a copy",
       [&] {
         // Copy and move are both allowed and the cursor reports 1, so copy is the operation
         // taken.
         host->DragTargetDragEnter(textDrag("hello"), at(5, 5),
                                   static_cast<cef_drag_operations_mask_t>(DRAG_OPERATION_COPY |
                                                                           DRAG_OPERATION_MOVE));
         host->DragTargetDrop(at(5, 5));
       },
       {1}, "drop text hello"},
      {"files refused on the right, taken once moved left",
       [&] {
         host->DragTargetDragEnter(files, at(30, 5), DRAG_OPERATION_COPY);
         // Still on the refusing half, so no second cursor entry appears. The move to x = 5 brings
         // the change to 1.
         host->DragTargetDragOver(at(31, 5), DRAG_OPERATION_COPY);
         host->DragTargetDragOver(at(5, 5), DRAG_OPERATION_COPY);
         host->DragTargetDrop(at(5, 5));
       },
       {0, 1}, "drop files a.txt,shown.bin"},
      {"a link dropped on the right is refused",
       [&] {
         host->DragTargetDragEnter(link, at(30, 5), DRAG_OPERATION_LINK);
         // The drop on the refusing half is still delivered, and its title reports the refusal
         // instead of staying empty.
         host->DragTargetDrop(at(30, 5));
       },
       {0}, "drop refused"},
      {"only a link operation allowed: a link",
       [&] {
         host->DragTargetDragEnter(link, at(5, 5), DRAG_OPERATION_LINK);
         host->DragTargetDrop(at(5, 5));
       },
       {2}, "drop link https://example.test/x"},
      {"a drag that left drops nothing",
       [&] {
         host->DragTargetDragEnter(link, at(5, 5), DRAG_OPERATION_COPY);
         // After the leave, both the drop and the later drag-over are ignored: no title, and no
         // cursor beyond the one from the enter.
         host->DragTargetDragLeave();
         host->DragTargetDrop(at(5, 5));
         host->DragTargetDragOver(at(6, 5), DRAG_OPERATION_COPY);
       },
       {1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so the comparison sees only this case's cursor updates.
    render->cursors.clear();
    c.run();
    EXPECT_EQ(settle(), c.title);
    EXPECT_EQ(render->cursors, c.cursors);
  }
}

TEST_F(BrowserDragTest, TheLinkRegionsDragIsDeclinedOrRunToItsEnd) {
  const uint32_t left = EVENTFLAG_LEFT_MOUSE_BUTTON;
  // The press at (30, 5), passed through GetScreenPoint's +1000/+2000 answer, gives 1030,2005. Ops
  // 3 is copy plus link.
  const std::string started = std::string(kLinkUrl) + "|" + kLinkUrl + "|3|1030,2005";
  // Declined: it ends at once.
  host->SendMouseClickEvent(at(30, 5), MBT_LEFT, false, 1);
  host->SendMouseMoveEvent(at(32, 5, left), false);  // under the threshold
  // Five pixels from the press is past the threshold, so the drag starts, and the handler declines
  // it.
  host->SendMouseMoveEvent(at(35, 5, left), false);
  EXPECT_EQ(settle(), "dragend 0");
  EXPECT_EQ(render->drags, std::vector<std::string>{started});
  // Releases the button so this press is over before the next one starts.
  host->SendMouseClickEvent(at(35, 5), MBT_LEFT, true, 1);

  // Run and dropped somewhere as a copy.
  render->runDrags = true;
  host->SendMouseClickEvent(at(30, 5), MBT_LEFT, false, 1);
  host->SendMouseMoveEvent(at(30, 10, left), false);
  host->SendMouseMoveEvent(at(30, 15, left), false);  // a running drag starts no other
  // No dragend arrives while the drag runs; the page hears of its end through the source calls
  // below.
  EXPECT_EQ(settle(), "");
  // Reports the drag as ended with a copy at (5, 5). Together with the following
  // DragSourceSystemDragEnded, the page shows dragend 1.
  host->DragSourceEndedAt(5, 5, DRAG_OPERATION_COPY);
  host->DragSourceSystemDragEnded();
  EXPECT_EQ(settle(), "dragend 1");

  // Run and cancelled; a move without the button, or from outside the link, starts nothing.
  host->SendMouseClickEvent(at(30, 5), MBT_LEFT, false, 1);
  host->SendMouseMoveEvent(at(36, 5, left), false);
  // Ending without DragSourceEndedAt, as a cancel does, gives dragend 0.
  host->DragSourceSystemDragEnded();
  EXPECT_EQ(settle(), "dragend 0");
  // A press at (5, 5) misses the link region, so the ten-pixel move with the button held starts no
  // drag.
  host->SendMouseClickEvent(at(5, 5), MBT_LEFT, false, 1);
  host->SendMouseMoveEvent(at(15, 5, left), false);
  host->SendMouseClickEvent(at(30, 5), MBT_LEFT, false, 1);
  // This move carries no button flag, so it starts nothing even from inside the link.
  host->SendMouseMoveEvent(at(36, 5), false);
  EXPECT_EQ(settle(), "");
  // Only the declined, the run and the cancelled drags reached StartDragging.
  EXPECT_EQ(render->drags.size(), 3u);
}

}  // namespace
}  // namespace cefstandin
