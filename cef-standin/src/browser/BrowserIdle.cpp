// A browser's idle cost and sound: hidden or shown, the most frames a second, and muted audio.
// Each call posts a UI task, so the view hears them in call order with the browser's other calls.
#include <algorithm>

#include "browser/BrowserImpl.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {
constexpr int kMinFrameRate = 1;
constexpr int kMaxFrameRate = 60;
}  // namespace

void BrowserImpl::WasHidden(bool hide) {
  hidden = hide;
  CefRefPtr<BrowserImpl> self(this);
  postToView([self, hide](EngineView& page) {
    if (self->viewHidden == hide)
      return;
    self->viewHidden = hide;
    page.setHidden(hide);
  });
}

int BrowserImpl::GetWindowlessFrameRate() {
  const int rate = frameRate.load();
  return rate > 0 ? rate : kMaxFrameRate;
}

void BrowserImpl::SetWindowlessFrameRate(int rate) {
  rate = std::clamp(rate, kMinFrameRate, kMaxFrameRate);
  frameRate = rate;
  postToView([rate](EngineView& page) { page.setFrameRate(rate); });
}

void BrowserImpl::setInitialFrameRate(int rate) {
  if (rate > 0)
    frameRate = std::clamp(rate, kMinFrameRate, kMaxFrameRate);
}

void BrowserImpl::SetAudioMuted(bool mute) {
  audioMuted = mute;
  postToView([mute](EngineView& page) { page.setAudioMuted(mute); });
}

}  // namespace cefstandin
