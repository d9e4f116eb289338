// BrowserClient's idle cost and sound: hidden or shown, the frame rate, muted audio.
#include <stdexcept>
#include <string>

#include "BrowserClient.h"
#include "include/base/cef_logging.h"

namespace tavrel {

// The flag is stored first, so a browser created later still gets it from applyIdleState; with no
// browser yet nothing else happens.
void BrowserClient::setHidden(bool hide) {
  VLOG(1) << "setHidden " << hide;
  hidden = hide;
  if (CefRefPtr<CefBrowser> current = currentBrowser())
    current->GetHost()->WasHidden(hide);
}

void BrowserClient::setFrameRate(int framesPerSecond) {
  // Both bounds are inclusive: kMinFrameRate and kMaxFrameRate themselves pass, and a refused rate
  // leaves the stored one unchanged.
  if (framesPerSecond < kMinFrameRate || framesPerSecond > kMaxFrameRate) {
    throw std::invalid_argument("frame rate must be from " + std::to_string(kMinFrameRate) +
                                " to " + std::to_string(kMaxFrameRate) + " frames per second");
  }
  VLOG(1) << "setFrameRate " << framesPerSecond;
  frameRate = framesPerSecond;
  if (CefRefPtr<CefBrowser> current = currentBrowser())
    current->GetHost()->SetWindowlessFrameRate(framesPerSecond);
}

void BrowserClient::setAudioMuted(bool mute) {
  VLOG(1) << "setAudioMuted " << mute;
  muted = mute;
  if (CefRefPtr<CefBrowser> current = currentBrowser())
    current->GetHost()->SetAudioMuted(mute);
}

// Replays the stored settings on a browser just created, sending only values that differ from
// CEF's starting state: a frame rate of 0 or less, not hidden and not muted send nothing. Example:
// setFrameRate(30) before creation leads here to SetWindowlessFrameRate(30).
void BrowserClient::applyIdleState(const CefRefPtr<CefBrowser>& created) {
  // A set racing with OnAfterCreated is applied twice, which changes nothing.
  CefRefPtr<CefBrowserHost> host = created->GetHost();
  if (frameRate.load() > 0)
    host->SetWindowlessFrameRate(frameRate.load());
  if (hidden.load())
    host->WasHidden(true);
  if (muted.load())
    host->SetAudioMuted(true);
}

}  // namespace tavrel
