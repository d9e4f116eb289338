// Dropdowns through the browser core on the synthetic engine: the host's render handler gets whole
// view frames with the open list drawn in, and the view again once it closes.
#include <string>

#include <gtest/gtest.h>

#include "BrowserClient.h"
#include "BrowserClientFixture.h"

namespace tavrel {
namespace {

using namespace clienttest;

// In an 80x30 view the select's box is (10,3) 20x3; its 4 rows of 3 lie below it, y 6-17.
constexpr int kListX = 17;
constexpr int kRowY[] = {7, 10, 13, 16};
constexpr int kSlotPopupOpen = 44;
constexpr int kSlotSelectedRow = 45;
constexpr int kSlotSelectChanges = 46;
constexpr uint32_t kHighlight = 0xFF2050C0u;
constexpr uint32_t kRow = 0xFFE0E000u;

class PopupEvents : public RecordingEvents {
 public:
  void onPopupShow(bool show) override { shows.push_back(show); }
  void onPopupSize(const CefRect& rect) override { sizes.push_back(rect); }
  std::vector<bool> shows;
  std::vector<CefRect> sizes;
};

void click(CefRefPtr<BrowserClient> client, int x, int y) {
  client->sendMouseClickEvent(x, y, false, 1);
  client->sendMouseClickEvent(x, y, true, 1);
}

CefKeyEvent keyDown(int code, uint32_t modifiers = 0) {
  CefKeyEvent event;
  event.type = KEYEVENT_RAWKEYDOWN;
  event.windows_key_code = code;
  event.modifiers = modifiers;
  return event;
}

TEST_F(BrowserClientTest, TheOpenListIsDrawnIntoTheViewFramesAndGoesWhenItCloses) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  // Wide enough for the dropdown's data slots after the 44 of every page.
  render->view = CefRect(0, 0, 80, 30);
  auto events = std::make_shared<PopupEvents>();
  CefRefPtr<BrowserClient> client = new BrowserClient(render, events);
  const std::string url = "http://popup.test/?select=4";
  ASSERT_TRUE(createBrowser(client, url));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  const uint32_t background = render->pixel(30, 20);
  for (int y : kRowY)
    ASSERT_EQ(background, render->pixel(kListX, y));

  click(client, 14, 4);
  ASSERT_TRUE(pumpUntil([&] { return render->pixel(kListX, kRowY[0]) == kHighlight; }))
      << "the list is not in the frame";
  EXPECT_EQ(encoded(1), render->slot(kSlotPopupOpen));
  EXPECT_EQ(kRow | 1, render->pixel(kListX, kRowY[1]));
  EXPECT_EQ(kRow | 3, render->pixel(kListX, kRowY[3]));
  EXPECT_EQ(background, render->pixel(kListX, 19)) << "below the list";
  EXPECT_EQ(background, render->pixel(32, kRowY[1])) << "right of the list";
  EXPECT_EQ((std::vector<bool>{true}), events->shows);
  ASSERT_EQ(1u, events->sizes.size());
  EXPECT_EQ(CefRect(10, 6, 20, 12), events->sizes[0]);

  // The mouse highlights, a click chooses the third row and closes the list.
  client->sendMouseMoveEvent(kListX, kRowY[2], false);
  ASSERT_TRUE(pumpUntil([&] { return render->pixel(kListX, kRowY[2]) == kHighlight; }));
  click(client, kListX, kRowY[2]);
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotPopupOpen) == encoded(0); }));
  EXPECT_EQ(encoded(2), render->slot(kSlotSelectedRow));
  EXPECT_EQ(encoded(1), render->slot(kSlotSelectChanges));
  for (int y : {kRowY[0], kRowY[1], kRowY[3]})
    EXPECT_EQ(background, render->pixel(kListX, y)) << "row at " << y << " still shown";
  EXPECT_EQ((std::vector<bool>{true, false}), events->shows);

  // Keys alone: F4 opens at the selected row, Up moves, Escape closes unchosen.
  client->setFocus(true);
  client->sendKeyEvent(keyDown(0x73));
  ASSERT_TRUE(pumpUntil([&] { return render->pixel(kListX, kRowY[2]) == kHighlight; }));
  client->sendKeyEvent(keyDown(0x26));
  ASSERT_TRUE(pumpUntil([&] { return render->pixel(kListX, kRowY[1]) == kHighlight; }));
  client->sendKeyEvent(keyDown(0x1B));
  ASSERT_TRUE(pumpUntil([&] { return render->pixel(kListX, kRowY[1]) == background; }));
  EXPECT_EQ(encoded(2), render->slot(kSlotSelectedRow));
  EXPECT_EQ(encoded(1), render->slot(kSlotSelectChanges));

  // A press outside closes it unchosen too.
  click(client, 14, 4);
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotPopupOpen) == encoded(1); }));
  click(client, 30, 25);
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotPopupOpen) == encoded(0); }));
  EXPECT_EQ(background, render->pixel(kListX, kRowY[2]));
  EXPECT_EQ(encoded(2), render->slot(kSlotSelectedRow));
  client->closeBrowser();
  EXPECT_TRUE(pumpUntil([&] { return client->HasOneRef(); }));
}

TEST_F(BrowserClientTest, APageWithoutASelectKeepsItsDataRowAndTakesNoPopupInput) {
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> client = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(client, "http://popup.test/"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  const uint32_t background = render->pixel(30, 20);
  click(client, 7, 4);
  ASSERT_TRUE(pumpUntil([&] { return render->slot(kSlotPressCount) == encoded(1); }));
  EXPECT_EQ(background, render->pixel(44, 0)) << "data row past its 44 slots";
  EXPECT_EQ(background, render->pixel(kListX, kRowY[1]));
  client->closeBrowser();
  EXPECT_TRUE(pumpUntil([&] { return client->HasOneRef(); }));
}

}  // namespace
}  // namespace tavrel
