// A page's pixels: its geometry and device metrics, the screencast that captures it, and the
// frames painted to its browser.
//
// Device scale: Chromium captures screencast frames at its process-wide device scale factor, not
// at the per-page emulated one. Each page gets its own emulated scale (devicePixelRatio, layout);
// frames are fitted by Chromium (maxWidth/maxHeight) when the process scale is larger and resampled
// here when it is smaller, so OnPaint always gets view size x scale.
#include <algorithm>
#include <cmath>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/FrameDiff.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

void ChromiumPage::readGeometry() {
  CefRect rect = host->viewRect();
  CefScreenInfo screen = host->screenInfo();
  viewWidth = std::max(1, rect.width);
  viewHeight = std::max(1, rect.height);
  scale = screen.device_scale_factor > 0 && std::isfinite(screen.device_scale_factor)
              ? screen.device_scale_factor
              : 1.0f;
  // Chromium lays out and captures only what a frame can hold: a huge view would cost it gigabytes
  // or crash it, and take every browser down with it.
  int width = cappedViewLength(viewWidth, scale);
  int height = cappedViewLength(viewHeight, scale);
  if ((width != viewWidth || height != viewHeight) &&
      (width != viewportWidth || height != viewportHeight)) {
    LOG(WARNING) << "view " << viewWidth << "x" << viewHeight << " at scale " << scale
                 << " exceeds the largest frame; painting " << scaledLength(width, scale) << "x"
                 << scaledLength(height, scale);
  }
  viewportWidth = width;
  viewportHeight = height;
  frameWidth = scaledLength(viewportWidth, scale);
  frameHeight = scaledLength(viewportHeight, scale);
  screenWidth = screen.rect.width;
  screenHeight = screen.rect.height;
  if (frames)
    frames->resampleTo(frameWidth, frameHeight);
  if (beginFrames)
    beginFrames->setViewport(layoutWidth(), layoutHeight());
}

int ChromiumPage::layoutWidth() const {
  return std::max(1, static_cast<int>(std::lround(viewportWidth / zoomFactor)));
}

int ChromiumPage::layoutHeight() const {
  return std::max(1, static_cast<int>(std::lround(viewportHeight / zoomFactor)));
}

void ChromiumPage::setZoomFactor(double factor) {
  if (factor == zoomFactor)
    return;
  zoomFactor = factor;
  applyMetrics();
  if (beginFrames) {
    beginFrames->setViewport(layoutWidth(), layoutHeight());
    beginFrames->frameNow();
  }
  if (screencastOn || screencastStarting) {
    // Frames of the old layout size are dropped; a restarted screencast sends one at once.
    sendOnSession("Page.stopScreencast", json::object());
    screencastOn = false;
    screencastStarting = false;
    ensureScreencast();
  }
}

json ChromiumPage::metrics() const {
  // Zoom as a desktop browser zooms: a smaller layout viewport at a larger device scale.
  json params = {{"width", layoutWidth()},
                 {"height", layoutHeight()},
                 {"deviceScaleFactor", scale * zoomFactor},
                 {"mobile", false}};
  if (screenWidth > 0 && screenHeight > 0) {
    params["screenWidth"] = screenWidth;
    params["screenHeight"] = screenHeight;
  }
  return params;
}

void ChromiumPage::applyMetrics() {
  sendOnSession("Emulation.setDeviceMetricsOverride", metrics());
}

void ChromiumPage::resized() {
  int oldWidth = viewWidth, oldHeight = viewHeight;
  float oldScale = scale;
  readGeometry();
  if (oldWidth == viewWidth && oldHeight == viewHeight && oldScale == scale) {
    invalidate();
    return;
  }
  applyMetrics();
  if (beginFrames)
    beginFrames->frameNow();
  if (screencastOn || screencastStarting) {
    // New fitting bounds; a restarted screencast also sends a frame at once.
    sendOnSession("Page.stopScreencast", json::object());
    screencastOn = false;
    screencastStarting = false;
    ensureScreencast();
  }
}

void ChromiumPage::invalidate() {
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  postUiTask([weak] {
    if (auto page = weak.lock())
      page->repaintLastFrame();
  });
}

// Chromium refuses to screencast before a first navigation has committed; started then, and
// retried on later commits and loads if it failed.
void ChromiumPage::ensureScreencast() {
  if (beginFrames) {
    beginFrames->frameNow();
    return;
  }
  if (closed || screencastOn || screencastStarting || !sessionReady || hidden)
    return;
  screencastStarting = true;
  json params = {{"format", context->format},
                 {"maxWidth", frameWidth},
                 {"maxHeight", frameHeight},
                 {"everyNthFrame", everyNthFrame()}};
  if (context->format == "jpeg")
    params["quality"] = 90;
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  sendOnSession("Page.startScreencast", params,
                [weak, current](const json&, const std::string& error) {
                  postUiTask([weak, current, error] {
                    auto page = weak.lock();
                    if (!page || page->generation != current || !page->screencastStarting)
                      return;
                    page->screencastStarting = false;
                    page->screencastOn = error.empty();
                    if (!error.empty())
                      VLOG(1) << "chromium engine: screencast not started yet: " << error;
                  });
                });
}

void ChromiumPage::paintNewest() {
  DecodedFrame frame;
  if (!closed && frames && frames->take(frame))
    framed(frame);
}

void ChromiumPage::framed(DecodedFrame& frame) {
  if (hidden)
    return;  // captured before the page was hidden; a whole frame follows when it is shown
  if (!frame.image) {
    LOG(ERROR) << "chromium engine: frame dropped: " << frame.error;
    return;
  }
  // A frame captured before the last resize has the old viewport; the next one will fit.
  int capturedWidth = intField(frame.metadata, "deviceWidth", layoutWidth());
  int capturedHeight = intField(frame.metadata, "deviceHeight", layoutHeight());
  if (capturedWidth != layoutWidth() || capturedHeight != layoutHeight())
    return;
  BgraImage& image = *frame.image;
  if (image.width != frameWidth || image.height != frameHeight)
    image = resizeImage(image, frameWidth, frameHeight);  // resampled for an older size
  // What changed since the frame painted before; an identical frame still paints (as Chromium
  // sent it), naming one pixel.
  std::vector<CefRect> dirty = changedRectangles(lastFrame, image);
  if (dirty.empty())
    dirty.emplace_back(0, 0, 1, 1);
  host->paintChanged(image.pixels.data(), image.width, image.height, dirty);
  if (closed)
    return;  // the paint closed the browser
  lastFrame = std::move(image);
}

void ChromiumPage::repaintLastFrame() {
  if (closed || hidden || lastFrame.width != frameWidth || lastFrame.height != frameHeight)
    return;
  host->paint(lastFrame.pixels.data(), lastFrame.width, lastFrame.height);
}

}  // namespace cefstandin
