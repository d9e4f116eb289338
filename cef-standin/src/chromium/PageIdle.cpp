// A page's idle cost and sound.
//
// Hidden: the screencast stops and the page's visibility becomes hidden, so its renderer stops
// running animation frames and rendering. Headless Chromium keeps every page visible; the one
// protocol call that hides a page is Page.setWebLifecycleState "frozen" (hidden and frozen), and
// "active" right after it thaws the page while it stays hidden: timers, loads and messages go on
// as in a hidden desktop tab. Shown: the focus emulation makes the page visible again (turning it
// off would hide it once more, so it stays on from then on) and a restarted screencast sends a
// whole frame at once.
//
// Frame rate: the screencast sends every n-th of the compositor's frames (60 a second), n the
// display rate divided by the rate asked for.
//
// Audio: DevTools has no mute, so a main-world script of every new document (and of the current
// one) silences the page's media elements, those made later too (their `muted` property reports
// true while the page is muted and keeps the page's own value for when it is unmuted), and
// routes every AudioContext's destination through a gain of 0. Contexts the current document
// made before the first mute were made unseen and keep playing.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

constexpr int kDisplayRate = 60;

// The script, called with whether the page is muted. Installs itself once per document (its
// state under a symbol of the window), then applies the state to every media element and audio
// context it knows.
constexpr char kAudioMuteScript[] = R"JS((function (muted) {
  const key = Symbol.for('tavrel.audioMute');
  let state = window[key];
  if (!state) {
    state = {muted: false, media: new Set(), own: new WeakMap(), gains: new Map()};
    Object.defineProperty(window, key, {value: state});
    const proto = HTMLMediaElement.prototype;
    const muteProperty = Object.getOwnPropertyDescriptor(proto, 'muted');
    const track = (element) => {
      if (!state.own.has(element)) {
        state.own.set(element, muteProperty.get.call(element));
        state.media.add(new WeakRef(element));
      }
      muteProperty.set.call(element, state.muted || state.own.get(element));
    };
    Object.defineProperty(proto, 'muted', {
      configurable: true,
      enumerable: muteProperty.enumerable,
      get() {
        return state.muted || (state.own.has(this) ? state.own.get(this)
                                                   : muteProperty.get.call(this));
      },
      set(value) {
        if (!state.own.has(this))
          state.media.add(new WeakRef(this));
        state.own.set(this, !!value);
        muteProperty.set.call(this, state.muted || !!value);
      },
    });
    const play = proto.play;
    proto.play = function () {
      track(this);
      return play.apply(this, arguments);
    };
    for (const type of ['play', 'loadstart'])
      window.addEventListener(type, (e) => {
        if (e.target instanceof HTMLMediaElement)
          track(e.target);
      }, true);
    const trackAll = (node) => {
      if (node instanceof HTMLMediaElement)
        track(node);
      else if (node.querySelectorAll)
        node.querySelectorAll('audio,video').forEach(track);
    };
    new MutationObserver((records) => {
      for (const record of records)
        record.addedNodes.forEach(trackAll);
    }).observe(document, {childList: true, subtree: true});
    if (window.AudioContext && window.AudioNode) {
      const connect = AudioNode.prototype.connect;
      const disconnect = AudioNode.prototype.disconnect;
      const gainOf = (context) => {
        let gain = state.gains.get(context);
        if (!gain) {
          gain = context.createGain();
          gain.gain.value = state.muted ? 0 : 1;
          connect.call(gain, context.destination);
          state.gains.set(context, gain);
        }
        return gain;
      };
      const route = (target) => target instanceof AudioDestinationNode &&
          target.context instanceof AudioContext ? gainOf(target.context) : target;
      AudioNode.prototype.connect = function (target, ...rest) {
        const result = connect.call(this, route(target), ...rest);
        return target instanceof AudioNode ? target : result;
      };
      AudioNode.prototype.disconnect = function (...args) {
        if (args.length > 0)
          args[0] = route(args[0]);
        return disconnect.apply(this, args);
      };
    }
    state.apply = () => {
      if (document.documentElement)
        trackAll(document.documentElement);
      for (const ref of state.media) {
        const element = ref.deref();
        if (!element)
          state.media.delete(ref);
        else
          muteProperty.set.call(element, state.muted || state.own.get(element));
      }
      for (const gain of state.gains.values())
        gain.gain.value = state.muted ? 0 : 1;
    };
  }
  state.muted = muted;
  state.apply();
}))JS";

std::string audioMuteCall(bool muted) {
  return std::string(kAudioMuteScript) + (muted ? "(true)" : "(false)");
}

void logIdleError(const json&, const std::string& error) {
  if (!error.empty())
    LOG(WARNING) << "chromium engine: page visibility or sound: " << error;
}

}  // namespace

int ChromiumPage::everyNthFrame() const {
  if (framesPerSecond <= 0 || framesPerSecond >= kDisplayRate)
    return 1;
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(kDisplayRate) /
                                                  framesPerSecond)));
}

void ChromiumPage::sendIdle(const char* method, const json& params,
                            DevToolsConnection::ResultCallback callback) {
  // Straight to the session once it is attached, ahead of commands still waiting for it (the
  // first navigation): applyIdleState gives a new session the state before anything loads.
  if (closed || engineDead || sessionId.empty())
    return;
  context->connection->send(method, params, sessionId, std::move(callback));
}

void ChromiumPage::hidePage() {
  sendIdle("Page.setWebLifecycleState", {{"state", "frozen"}}, logIdleError);
  sendIdle("Page.setWebLifecycleState", {{"state", "active"}}, logIdleError);
}

void ChromiumPage::setHidden(bool hide) {
  if (closed || hide == hidden)
    return;
  hidden = hide;
  if (hide) {
    if (screencastOn || screencastStarting) {
      sendOnSession("Page.stopScreencast", json::object());
      screencastOn = false;
      screencastStarting = false;
    }
    hidePage();
    return;
  }
  sendIdle("Emulation.setFocusEmulationEnabled", {{"enabled", true}}, logIdleError);
  visibleByEmulation = true;
  // The first frame after showing is reported whole.
  lastFrame = BgraImage();
  ensureScreencast();
}

void ChromiumPage::setFrameRate(int rate) {
  if (closed || rate == framesPerSecond)
    return;
  const int before = everyNthFrame();
  framesPerSecond = rate;
  if (everyNthFrame() == before || !(screencastOn || screencastStarting))
    return;
  sendOnSession("Page.stopScreencast", json::object());
  screencastOn = false;
  screencastStarting = false;
  ensureScreencast();
}

void ChromiumPage::setAudioMuted(bool muted) {
  if (closed || (muted == audioMuted && (!muted || !audioScript.empty())))
    return;
  audioMuted = muted;
  installAudioMute();
}

void ChromiumPage::installAudioMute() {
  // New documents run the script with the state as it is now: the one added before goes.
  if (!audioScript.empty()) {
    sendIdle("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", audioScript}},
             logIdleError);
    audioScript.clear();
  }
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  sendIdle("Page.addScriptToEvaluateOnNewDocument", {{"source", audioMuteCall(audioMuted)}},
           [weak, current](const json& result, const std::string& error) {
                  logIdleError(result, error);
                  const std::string identifier = stringField(result, "identifier");
                  postUiTask([weak, current, identifier] {
                    auto page = weak.lock();
                    if (page && page->generation == current && !page->closed)
                      page->audioScript = identifier;
                  });
                });
  sendIdle("Runtime.evaluate", {{"expression", audioMuteCall(audioMuted)}}, logIdleError);
}

void ChromiumPage::applyIdleState() {
  // Sent right after the new session's set-up (ChromiumPage.cpp), before any navigation.
  if (hidden)
    hidePage();
  if (audioMuted)
    installAudioMute();
}

}  // namespace cefstandin
