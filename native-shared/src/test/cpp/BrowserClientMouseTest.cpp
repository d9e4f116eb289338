// BrowserClient's mouse: held buttons ride on moves and wheel events (drags), every button and the
// keyboard modifiers reach the page. Checked on the synthetic engine's data row, which shows the
// held buttons and the last event's flags.
#include <functional>

#include <gtest/gtest.h>

#include "BrowserClient.h"
#include "BrowserClientFixture.h"

namespace tavrel {
namespace {

using namespace clienttest;

class BrowserClientMouseTest : public BrowserClientTest {
 protected:
  void SetUp() override {
    BrowserClientTest::SetUp();
    render = new RecordingRenderHandler();
    client = new BrowserClient(render);
    ASSERT_TRUE(createBrowser(client, "about:blank"));
    ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  }

  // Runs `input` and pumps until the frame showing it arrived.
  void send(const std::function<void()>& input) {
    const int paints = render->paints;
    input();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
  }
  uint32_t lastModifiers() const { return render->slot(kSlotLastModifiers); }

  CefRefPtr<RecordingRenderHandler> render;
  CefRefPtr<BrowserClient> client;
};

TEST_F(BrowserClientMouseTest, MovesAndWheelCarryTheHeldButtonsUntilReleaseOrLeave) {
  constexpr uint32_t kLeft = EVENTFLAG_LEFT_MOUSE_BUTTON;
  constexpr uint32_t kRight = EVENTFLAG_RIGHT_MOUSE_BUTTON;
  // The host's old three-argument move drags once the old click pressed the button.
  send([&] { client->sendMouseClickEvent(5, 5, false, 1); });
  send([&] { client->sendMouseMoveEvent(8, 9, false); });
  EXPECT_EQ(lastModifiers(), encoded(kLeft));
  EXPECT_EQ(client->heldButtons(), kLeft);
  send([&] { client->sendMouseWheelEvent(8, 9, 0, -120); });
  EXPECT_EQ(lastModifiers(), encoded(kLeft));

  // A second button joins; the release of one leaves the other held.
  send([&] { client->sendMouseClickEvent(8, 9, MBT_RIGHT, false, 1, EVENTFLAG_SHIFT_DOWN); });
  EXPECT_EQ(lastModifiers(), encoded(kLeft | kRight | EVENTFLAG_SHIFT_DOWN));
  EXPECT_EQ(render->slot(kSlotButtons), encoded(1 | 4));
  send([&] { client->sendMouseClickEvent(8, 9, true, 1); });
  EXPECT_EQ(lastModifiers(), encoded(kLeft | kRight));  // the released button's own flag stays
  send([&] { client->sendMouseMoveEvent(9, 9, false, EVENTFLAG_CONTROL_DOWN); });
  EXPECT_EQ(lastModifiers(), encoded(kRight | EVENTFLAG_CONTROL_DOWN));

  // Leaving the view forgets every button: a later move is a hover again.
  send([&] { client->sendMouseMoveEvent(-1, -1, true); });
  EXPECT_EQ(lastModifiers(), encoded(0));
  EXPECT_EQ(client->heldButtons(), 0u);
  send([&] { client->sendMouseMoveEvent(3, 3, false); });
  EXPECT_EQ(lastModifiers(), encoded(0));

  // After the release the move is a hover.
  send([&] { client->sendMouseClickEvent(4, 4, MBT_MIDDLE, false, 1, 0); });
  EXPECT_EQ(lastModifiers(), encoded(EVENTFLAG_MIDDLE_MOUSE_BUTTON));
  send([&] { client->sendMouseClickEvent(4, 4, MBT_MIDDLE, true, 1, 0); });
  EXPECT_EQ(lastModifiers(), encoded(EVENTFLAG_MIDDLE_MOUSE_BUTTON));
  send([&] { client->sendMouseMoveEvent(6, 6, false); });
  EXPECT_EQ(lastModifiers(), encoded(0));
}

TEST_F(BrowserClientMouseTest, ClosingForgetsHeldButtons) {
  send([&] { client->sendMouseClickEvent(5, 5, MBT_LEFT, false, 1, 0); });
  EXPECT_EQ(client->heldButtons(), static_cast<uint32_t>(EVENTFLAG_LEFT_MOUSE_BUTTON));
  client->closeBrowser();
  EXPECT_EQ(client->heldButtons(), 0u);
}

}  // namespace
}  // namespace tavrel
