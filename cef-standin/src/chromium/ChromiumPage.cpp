#include "chromium/ChromiumPage.h"

#include <atomic>
#include <optional>

#include "chromium/PageReporter.h"
#include "chromium/PageMouseReporter.h"
#include "chromium/SelectReporter.h"
#include "Runtime.h"
#include "chromium/InputMapping.h"
#include "chromium/JsonFields.h"
#include "chromium/Targets.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

ChromiumPage::ChromiumPage(ViewHost& host, std::shared_ptr<const EngineContext> context)
    : host(&host), context(std::move(context)) {}

void ChromiumPage::start() {
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  frames = std::make_shared<FrameStream>(
      context->decoder,
      [weak, current] {
        // Decoder thread: one UI task paints whatever is newest when it runs.
        postUiTask([weak, current] {
          auto page = weak.lock();
          if (page && page->generation == current)
            page->paintNewest();
        });
      },
      context->decodeParallel);
  const bool pulled = context->source == EngineContext::FrameSource::kBeginFrame;
  if (pulled) {
    beginFrames = std::make_shared<BeginFrameSource>(context->clock, context->connection, frames);
    context->clock->add(beginFrames);
  }
  readGeometry();
  std::shared_ptr<DevToolsConnection> connection = context->connection;
  std::shared_ptr<FrameStream> stream = frames;
  SessionRouter router = [weak, connection, stream, current](const std::string& session) {
    return eventRouter(weak, connection, stream, session, current);
  };
  TargetAttached onAttached = [weak, current](const std::string& targetId,
                                              const std::string& sessionId) {
    auto page = weak.lock();
    if (!page || page->closed || page->generation != current)
      return false;
    page->attached(targetId, sessionId);
    return true;
  };
  if (!adoptedTarget.empty()) {
    // A popup's target exists already; a restart makes a fresh one like any page's.
    attachPageTarget(connection, context->targetRoutes, adoptedTarget, router, onAttached);
    adoptedTarget.clear();
    return;
  }
  openPageTarget(connection, context->targetRoutes, viewportWidth, viewportHeight, pulled, router,
                 onAttached);
}

void ChromiumPage::restart(std::shared_ptr<const EngineContext> fresh) {
  if (closed)
    return;
  closeSelectPopup(false);
  dropDevToolsSession();
  ++generation;
  abandonDownloads();
  if (frames)
    frames->close();
  if (beginFrames)
    beginFrames->stop();
  beginFrames.reset();
  context = std::move(fresh);
  engineDead = false;
  targetId.clear();
  sessionId.clear();
  sessionReady = false;
  waiting.clear();
  screencastOn = false;
  screencastStarting = false;
  visibleByEmulation = false;  // the new target is visible and has no mute script
  audioScript.clear();
  committedLoader.clear();
  committedErrorPage = false;
  loadEndSent = false;
  interceptedGeneration = 0;
  cancelResourceLoads();
  documentRequests.clear();
  documentStatus.clear();
  // The new target's history starts afresh; what the host heard stays until the page changes it.
  historyIndex = -1;
  historyCount = 0;
  historyFloor = -1;
  historyRequests = 0;
  stopAfterHistory = false;
  setLoading(false);
  if (closed)
    return;
  start();
  if (!url.empty())
    navigate(url);
}

void ChromiumPage::engineFailed(bool report, const char* text) {
  if (closed || engineDead)
    return;
  engineDeadText = text;
  closeSelectPopup(false);
  dropDevToolsSession();
  ++generation;
  engineDead = true;
  abandonDownloads();
  if (frames)
    frames->close();
  if (beginFrames)
    beginFrames->stop();
  beginFrames.reset();
  frames.reset();
  targetId.clear();
  sessionId.clear();
  sessionReady = false;
  waiting.clear();
  screencastOn = false;
  screencastStarting = false;
  setLoading(false);
  if (report && !closed)
    host->loadError(ERR_FAILED, engineDeadText, url);
}

void ChromiumPage::attached(const std::string& target, const std::string& session) {
  VLOG(1) << "chromium engine: page " << target << " attached as session " << session;
  targetId = target;
  sessionId = session;
  mainFrameId = target;  // a page target's main frame carries the target's id
  // Chromium answers these only once the page's renderer has them in force; a navigation sent
  // before would commit unseen (no Page.frameNavigated). So queued commands wait for the answers.
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  auto left =
      std::make_shared<std::atomic<int>>(8 + kMouseReporterCommands + kTrustSetupCommands);
  auto answered = [weak, current, left](const json&, const std::string& error) {
    if (!error.empty())
      LOG(WARNING) << "chromium engine: page set-up: " << error;
    if (--*left == 0) {
      postUiTask([weak, current] {
        auto page = weak.lock();
        if (page && page->generation == current)
          page->ready();
      });
    }
  };
  auto send = [&](const char* method, const json& params) {
    context->connection->send(method, params, sessionId, answered);
  };
  send("Page.enable", json::object());
  send("Network.enable", json::object());
  send("Page.setLifecycleEventsEnabled", {{"enabled", true}});
  send("Emulation.setDeviceMetricsOverride", metrics());
  // The page reporter: bindings and a script in an isolated world of every new document; the
  // bindings' calls come as Runtime events.
  send("Runtime.enable", json::object());
  const std::string world = kReporterWorld;
  send("Runtime.addBinding",
       {{"name", std::string(kCursorBinding)}, {"executionContextName", world}});
  send("Runtime.addBinding",
       {{"name", std::string(kTitleBinding)}, {"executionContextName", world}});
  send("Page.addScriptToEvaluateOnNewDocument",
       {{"source", pageReporterScript()}, {"worldName", world}});
  // File choosers come to the host as questions (PageFiles.cpp), never as Chromium's own dialog.
  context->connection->send("Page.setInterceptFileChooserDialog", {{"enabled", true}}, sessionId,
                            [](const json&, const std::string& error) {
                              if (!error.empty())
                                LOG(WARNING) << "chromium engine: file choosers: " << error;
                            });
  addMouseReporter(send);
  installQueries();
  updateInterception();
  installTrust(send);
  // Dropdowns: a binding and a script of their own in the same world. Sent after the counted
  // set-up commands, which Chromium answers in order, so nothing waits for them.
  context->connection->send("Runtime.addBinding",
                            {{"name", std::string(kSelectBinding)}, {"executionContextName", world}},
                            sessionId, nullptr);
  context->connection->send("Page.addScriptToEvaluateOnNewDocument",
                            {{"source", selectReporterScript()}, {"worldName", world}}, sessionId,
                            nullptr);
  installClipboard();
  installDrags();
  applyIdleState();
}

void ChromiumPage::ready() {
  if (closed)
    return;
  sessionReady = true;
  if (beginFrames)
    beginFrames->start(sessionId);
  std::vector<std::function<void()>> queued;
  queued.swap(waiting);
  for (auto& command : queued)
    command();
}

void ChromiumPage::sendOnSession(const std::string& method,
                                 const json& params,
                                 DevToolsConnection::ResultCallback callback) {
  if (closed || engineDead)
    return;
  if (!sessionReady) {
    waiting.push_back([this, method, params, callback] {
      context->connection->send(method, params, sessionId, callback);
    });
    return;
  }
  context->connection->send(method, params, sessionId, callback);
}

void ChromiumPage::navigate(const std::string& newUrl) {
  updateInterception();
  closeSelectPopup(false);
  dismissDialogForNavigation();
  if (closed)
    return;
  url = newUrl;
  transition = TT_EXPLICIT;
  if (engineDead) {
    host->loadError(ERR_FAILED, engineDeadText, newUrl);
    return;
  }
  std::weak_ptr<ChromiumPage> weak = shared_from_this();
  const uint64_t current = generation;
  sendOnSession("Page.navigate", {{"url", newUrl}},
                [weak, current, newUrl](const json& result, const std::string& error) {
                  // Reader thread: the failure, if any, is reported in order with the events.
                  std::string errorText = stringField(result, "errorText");
                  if (error.empty() && errorText.empty())
                    return;
                  std::string loaderId = stringField(result, "loaderId");
                  postUiTask([weak, current, newUrl, error, errorText, loaderId] {
                    auto page = weak.lock();
                    if (page && page->generation == current)
                      page->navigationFailed(loaderId, newUrl, error, errorText);
                  });
                });
}

void ChromiumPage::reload(bool ignoreCache) {
  updateInterception();
  closeSelectPopup(false);
  dismissDialogForNavigation();
  if (closed)
    return;
  transition = TT_RELOAD;
  if (engineDead) {
    host->loadError(ERR_FAILED, engineDeadText, url);
    return;
  }
  sendOnSession("Page.reload", {{"ignoreCache", ignoreCache}});
}

void ChromiumPage::sendInput(const json& mouseEvent) {
  // The frame that shows the event's effect is asked for once the renderer has handled it.
  std::weak_ptr<BeginFrameSource> source = beginFrames;
  sendOnSession("Input.dispatchMouseEvent", mouseEvent, [source](const json&, const std::string&) {
    if (auto frames = source.lock())
      frames->frameNow();
  });
}

void ChromiumPage::mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) {
  pointerX = x;
  pointerY = y;
  if (!mouseLeave && selectMouseMove(x, y, modifiers))
    return;
  sendInput(mouseMoveParams(x, y, modifiers, mouseLeave));
}

void ChromiumPage::mouseClick(int x,
                              int y,
                              uint32_t modifiers,
                              cef_mouse_button_type_t button,
                              bool mouseUp,
                              int clickCount) {
  pointerX = x;
  pointerY = y;
  if (selectMouseClick(x, y, modifiers, button, mouseUp, clickCount))
    return;
  sendInput(mouseClickParams(x, y, modifiers, button, mouseUp, clickCount));
}

void ChromiumPage::mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
  if (selectMouseWheel(x, y, modifiers, deltaX, deltaY))
    return;
  sendInput(mouseWheelParams(x, y, modifiers, deltaX, deltaY));
}

void ChromiumPage::keyEvent(const CefKeyEvent& event) {
  if (selectKeyEvent(event))
    return;
  if (std::optional<json> params = keys.map(event))
    sendOnSession("Input.dispatchKeyEvent", *params);
}

void ChromiumPage::setFocus(bool focus) {
  // The emulation gives the page what a focused window has (document.hasFocus(), :focus styles,
  // a blinking caret in a focused field) whatever Chromium's own window focus is. Headless
  // Chromium also focuses each page's window by itself, and the protocol has no way to take that
  // away without hiding the page, so turning the emulation off leaves such a page focused.
  if (!focus)
    closeSelectPopup(true);
  if (hidden || (!focus && visibleByEmulation))
    return;  // see visibleByEmulation
  sendOnSession("Emulation.setFocusEmulationEnabled", {{"enabled", focus}});
}

void ChromiumPage::close() {
  if (closed)
    return;
  closeSelectPopup(false);
  if (!devToolsSession.empty() && context && context->connection)
    context->connection->setEventHandler(devToolsSession, nullptr);
  devToolsQueue.clear();
  closed = true;
  host = nullptr;
  abandonDownloads();
  waiting.clear();
  cancelResourceLoads();
  if (frames)
    frames->close();
  if (beginFrames)
    beginFrames->stop();
  beginFrames.reset();
  frames.reset();
  lastFrame = BgraImage();
  // A page closed while Chromium's first start is still pending has no connection yet, and no
  // target to close.
  if (!engineDead && context && context->connection && context->targetRoutes)
    closePageTarget(*context->connection, *context->targetRoutes, targetId, sessionId);
}

}  // namespace cefstandin
