// The popup compositor on its own: a fake host handler records what it is handed; no runtime.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PopupCompositor.h"

namespace tavrel {
namespace {

constexpr uint32_t kView = 0xFF102030u;
constexpr uint32_t kPopup = 0xFFA0B0C0u;

struct Frame {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  CefRenderHandler::RectList dirty;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Records every frame; answers the screen with `scale`. UI thread of the test only.
class FakeHost : public CefRenderHandler {
 public:
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 20, 10); }
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    info.device_scale_factor = scale;
    return true;
  }
  void OnPopupShow(CefRefPtr<CefBrowser>, bool show) override { shows.push_back(show); }
  void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect& rect) override { sizes.push_back(rect); }
  void OnPaint(CefRefPtr<CefBrowser>,
               PaintElementType type,
               const RectList& dirty,
               const void* buffer,
               int width,
               int height) override {
    EXPECT_EQ(PET_VIEW, type);
    Frame frame;
    const uint32_t* pixels = static_cast<const uint32_t*>(buffer);
    frame.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    frame.width = width;
    frame.height = height;
    frame.dirty = dirty;
    lastBuffer = buffer;
    frames.push_back(frame);
  }

  float scale = 1.0f;
  std::vector<Frame> frames;
  std::vector<bool> shows;
  std::vector<CefRect> sizes;
  const void* lastBuffer = nullptr;

  IMPLEMENT_REFCOUNTING(FakeHost);
};

class RecordingEvents : public BrowserEvents {
 public:
  void onLoadStart() override {}
  void onLoadEnd(int) override {}
  void onLoadError(int, const CefString&, const CefString&) override {}
  void onLoadingStateChange(bool, bool, bool) override {}
  void onTitleChange(const CefString&) override {}
  void onAddressChange(const CefString&) override {}
  void onCursorChange(cef_cursor_type_t) override {}
  void onPopupShow(bool show) override { shows.push_back(show); }
  void onPopupSize(const CefRect& rect) override { sizes.push_back(rect); }
  std::vector<bool> shows;
  std::vector<CefRect> sizes;
};

std::vector<uint32_t> filled(int width, int height, uint32_t colour) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * height, colour);
}

// A view whose every pixel differs, so misplaced copies show.
std::vector<uint32_t> numbered(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  return pixels;
}

// The pixels of `frame` inside `rect` are the popup's, all others the view's `expected`.
void expectComposite(const Frame& frame,
                     const std::vector<uint32_t>& expected,
                     const CefRect& rect) {
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const bool inside =
          x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      const uint32_t want = inside ? kPopup : expected[static_cast<size_t>(y) * frame.width + x];
      ASSERT_EQ(want, frame.at(x, y)) << "at " << x << "," << y;
    }
  }
}

class PopupCompositorTest : public ::testing::Test {
 protected:
  void paintView(const std::vector<uint32_t>& pixels, int width, int height) {
    compositor->OnPaint(nullptr, PET_VIEW, {CefRect(0, 0, width, height)}, pixels.data(), width,
                        height);
  }
  void paintPopup(int width, int height) {
    const std::vector<uint32_t> pixels = filled(width, height, kPopup);
    compositor->OnPaint(nullptr, PET_POPUP, {CefRect(0, 0, width, height)}, pixels.data(), width,
                        height);
  }

  CefRefPtr<FakeHost> host = new FakeHost();
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  CefRefPtr<PopupCompositor> compositor = new PopupCompositor(host, events);
};

TEST_F(PopupCompositorTest, ViewFramesPassUntouchedWhileNoPopupIsOpen) {
  const std::vector<uint32_t> view = numbered(20, 10);
  paintView(view, 20, 10);
  // A stray popup paint with no popup open reaches nobody.
  paintPopup(4, 4);
  ASSERT_EQ(1u, host->frames.size());
  EXPECT_EQ(view.data(), host->lastBuffer);  // the page's own buffer: no copy
  EXPECT_EQ(view, host->frames[0].pixels);
}

TEST_F(PopupCompositorTest, OpenMoveRepaintAndCloseEachGiveOneFrame) {
  const std::vector<uint32_t> view = numbered(20, 10);
  paintView(view, 20, 10);
  compositor->OnPopupShow(nullptr, true);
  compositor->OnPopupSize(nullptr, CefRect(2, 3, 5, 4));
  EXPECT_EQ(1u, host->frames.size()) << "nothing new to show before the first view paint";
  paintView(view, 20, 10);
  ASSERT_EQ(2u, host->frames.size()) << "the view, popup not painted yet";
  EXPECT_EQ(view, host->frames[1].pixels);

  paintPopup(5, 4);
  ASSERT_EQ(3u, host->frames.size());
  expectComposite(host->frames[2], view, CefRect(2, 3, 5, 4));
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(2, 3, 5, 4)}), host->frames[2].dirty);

  // Moved: the old place is the view again, the new one the popup; both are dirty.
  compositor->OnPopupSize(nullptr, CefRect(10, 1, 5, 4));
  ASSERT_EQ(4u, host->frames.size());
  expectComposite(host->frames[3], view, CefRect(10, 1, 5, 4));
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(2, 3, 5, 4), CefRect(10, 1, 5, 4)}),
            host->frames[3].dirty);

  // The page repaints under the popup: the popup stays on top, the view's dirty rectangle passes.
  const std::vector<uint32_t> changed = filled(20, 10, kView);
  compositor->OnPaint(nullptr, PET_VIEW, {CefRect(0, 0, 20, 2)}, changed.data(), 20, 10);
  ASSERT_EQ(5u, host->frames.size());
  expectComposite(host->frames[4], changed, CefRect(10, 1, 5, 4));
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(0, 0, 20, 2)}), host->frames[4].dirty);

  // The popup repaints in place.
  paintPopup(5, 4);
  ASSERT_EQ(6u, host->frames.size());
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(10, 1, 5, 4)}), host->frames[5].dirty);

  // Closed: the view's pixels under it come back.
  compositor->OnPopupShow(nullptr, false);
  ASSERT_EQ(7u, host->frames.size());
  EXPECT_EQ(changed, host->frames[6].pixels);
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(10, 1, 5, 4)}), host->frames[6].dirty);

  // And later view frames go through untouched again.
  paintView(view, 20, 10);
  EXPECT_EQ(view.data(), host->lastBuffer);

  EXPECT_EQ((std::vector<bool>{true, false}), host->shows);
  EXPECT_EQ((std::vector<bool>{true, false}), events->shows);
  EXPECT_EQ(2u, events->sizes.size());
  EXPECT_EQ(CefRect(10, 1, 5, 4), events->sizes[1]);
}

TEST_F(PopupCompositorTest, PopupIsClippedAtEveryEdge) {
  const std::vector<uint32_t> view = numbered(20, 10);
  struct Case {
    CefRect popup;
    CefRect visible;
  };
  const Case cases[] = {
      {CefRect(-2, -3, 5, 5), CefRect(0, 0, 3, 2)},      // top left
      {CefRect(17, 8, 6, 6), CefRect(17, 8, 3, 2)},      // bottom right
      {CefRect(-5, 2, 30, 3), CefRect(0, 2, 20, 3)},     // wider than the view
      {CefRect(25, 2, 3, 3), CefRect()},                 // wholly outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.popup.x << "," << c.popup.y);
    host->frames.clear();
    compositor->OnPopupShow(nullptr, true);
    compositor->OnPopupSize(nullptr, c.popup);
    paintView(view, 20, 10);
    paintPopup(c.popup.width, c.popup.height);
    ASSERT_FALSE(host->frames.empty());
    expectComposite(host->frames.back(), view, c.visible);
    compositor->OnPopupShow(nullptr, false);
    EXPECT_EQ(view, host->frames.back().pixels);
  }
}

TEST_F(PopupCompositorTest, PopupGoesAtItsPlaceTimesTheDeviceScale) {
  host->scale = 2.0f;
  const std::vector<uint32_t> view = numbered(40, 20);
  compositor->OnPopupShow(nullptr, true);
  compositor->OnPopupSize(nullptr, CefRect(3, 2, 4, 3));
  paintPopup(8, 6);  // before the view: kept until a view frame comes
  EXPECT_TRUE(host->frames.empty());
  paintView(view, 40, 20);
  ASSERT_EQ(1u, host->frames.size());
  expectComposite(host->frames[0], view, CefRect(6, 4, 8, 6));
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(0, 0, 40, 20), CefRect(6, 4, 8, 6)}),
            host->frames[0].dirty);

  // A resize drops the old pixels at once; the new size shows with the next popup paint.
  compositor->OnPopupSize(nullptr, CefRect(3, 2, 2, 2));
  ASSERT_EQ(2u, host->frames.size());
  EXPECT_EQ(view, host->frames[1].pixels);
  paintPopup(4, 4);
  expectComposite(host->frames.back(), view, CefRect(6, 4, 4, 4));

  // A view of a new size starts over: the whole frame is dirty.
  const std::vector<uint32_t> bigger = numbered(50, 30);
  paintView(bigger, 50, 30);
  expectComposite(host->frames.back(), bigger, CefRect(6, 4, 4, 4));
  EXPECT_EQ((CefRenderHandler::RectList{CefRect(0, 0, 50, 30), CefRect(6, 4, 4, 4)}),
            host->frames.back().dirty);
}

}  // namespace
}  // namespace tavrel
