// The chromium engine: one headless Chromium per runtime, started through the engine process
// (tavrel-helper --type=tavrel-engine) and driven over its DevTools pipe; one page target per
// browser, attached as a flat session.
//
// Device scale: Chromium captures screencast frames at its process-wide device scale factor, not
// at the per-page emulated one. Each page gets its own emulated scale (devicePixelRatio, layout);
// frames are fitted by Chromium (maxWidth/maxHeight) when the process scale is larger and resampled
// here when it is smaller, so OnPaint always gets view size x scale. The process scale is 1 unless
// TAVREL_CHROMIUM_DEVICE_SCALE names another (set it to the screens' scale for sharp HiDPI frames).
// Frames travel as PNG (exact colours) unless TAVREL_SCREENCAST_FORMAT=jpeg.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Runtime.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/EngineProcess.h"
#include "chromium/FrameDecoding.h"
#include "chromium/NetErrors.h"
#include "engine/Engine.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

using nlohmann::json;

constexpr auto kStartupTimeout = std::chrono::seconds(30);
constexpr auto kCloseTimeout = std::chrono::seconds(5);
constexpr auto kDisconnectTimeout = std::chrono::seconds(2);
// Bookkeeping of main-frame document requests is trimmed beyond this many entries.
constexpr size_t kMaxTracked = 64;

// Decodes screencast frames off the UI thread. Thread-safe. Frames are paced by acknowledgements,
// so the queue holds at most one frame per page.
class FrameDecoder {
 public:
  using Done = std::function<void(std::shared_ptr<BgraImage> image, const std::string& error)>;

  FrameDecoder() : worker([this] { run(); }) {}
  ~FrameDecoder() { stop(); }

  // Decodes `base64` and hands the result to `done` on the decoder thread.
  void post(std::string base64, Done done) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping)
        return;
      jobs.emplace_back(std::move(base64), std::move(done));
    }
    wake.notify_one();
  }

  // Finishes the frame being decoded, drops the rest and joins the thread. Idempotent.
  void stop() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
      jobs.clear();
    }
    wake.notify_one();
    if (worker.joinable())
      worker.join();
  }

 private:
  void run() {
    for (;;) {
      std::pair<std::string, Done> job;
      {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (stopping)
          return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      auto image = std::make_shared<BgraImage>();
      std::string error;
      std::vector<uint8_t> bytes;
      if (!decodeBase64(job.first, bytes))
        error = "frame data is not base64";
      else
        decodeImage(bytes.data(), bytes.size(), *image, error);
      job.second(error.empty() ? image : nullptr, error);
    }
  }

  std::mutex lock;
  std::condition_variable wake;
  // Guarded by `lock`.
  std::deque<std::pair<std::string, Done>> jobs;
  bool stopping = false;
  std::thread worker;  // last: starts once the fields above exist
};

// Copies what the engine process and Chromium write to stdout and stderr into the runtime's log,
// verbose, line by line, so that a host's own standard streams stay clean. Thread-safe; owns `fd`.
class EngineOutputLog {
 public:
  explicit EngineOutputLog(int fd) : fd(fd), reader([this] { run(); }) {}
  ~EngineOutputLog() { stop(); }

  // Stops reading (within ~100 ms even if some process still holds the pipe) and joins.
  void stop() {
    stopping = true;
    if (reader.joinable())
      reader.join();
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

 private:
  void run() {
    std::string pending;
    char buffer[4096];
    while (!stopping) {
      pollfd readable{fd, POLLIN, 0};
      int ready = ::poll(&readable, 1, 100);
      if (ready < 0 && errno != EINTR)
        break;
      if (ready <= 0)
        continue;
      ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      pending.append(buffer, static_cast<size_t>(n));
      size_t start = 0;
      for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start)
          VLOG(1) << "chromium: " << pending.substr(start, end - start);
      }
      pending.erase(0, start);
      if (pending.size() > 8192) {
        VLOG(1) << "chromium: " << pending;
        pending.clear();
      }
    }
    if (!pending.empty())
      VLOG(1) << "chromium: " << pending;
  }

  int fd;
  std::atomic<bool> stopping{false};
  std::thread reader;  // last: starts once the fields above exist
};

// What every page of an engine shares. Immutable after the engine started.
struct EngineContext {
  std::shared_ptr<DevToolsConnection> connection;
  std::shared_ptr<FrameDecoder> decoder;
  std::string format;  // "png" or "jpeg"
};

std::string stringField(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int intField(const json& object, const char* key, int otherwise) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? static_cast<int>(std::lround(it->get<double>()))
                                               : otherwise;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int devToolsModifiers(uint32_t flags) {
  int modifiers = 0;
  if (flags & EVENTFLAG_ALT_DOWN)
    modifiers |= 1;
  if (flags & EVENTFLAG_CONTROL_DOWN)
    modifiers |= 2;
  if (flags & EVENTFLAG_COMMAND_DOWN)
    modifiers |= 4;
  if (flags & EVENTFLAG_SHIFT_DOWN)
    modifiers |= 8;
  return modifiers;
}

int buttonBit(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return 1;
    case MBT_RIGHT:
      return 2;
    case MBT_MIDDLE:
      return 4;
  }
  return 0;
}

int pressedButtons(uint32_t flags) {
  return ((flags & EVENTFLAG_LEFT_MOUSE_BUTTON) ? 1 : 0) |
         ((flags & EVENTFLAG_RIGHT_MOUSE_BUTTON) ? 2 : 0) |
         ((flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON) ? 4 : 0);
}

const char* buttonName(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return "left";
    case MBT_RIGHT:
      return "right";
    case MBT_MIDDLE:
      return "middle";
  }
  return "none";
}

const char* firstButtonName(int buttons) {
  if (buttons & 1)
    return "left";
  if (buttons & 2)
    return "right";
  if (buttons & 4)
    return "middle";
  return "none";
}

// The page of one browser: a Chromium target and its flat session. Created, used and closed on the
// UI thread; the reader and decoder threads reach it only through weak references and UI tasks.
class ChromiumPage : public std::enable_shared_from_this<ChromiumPage> {
 public:
  // `host` must stay valid until close().
  ChromiumPage(ViewHost& host, std::shared_ptr<const EngineContext> context)
      : host(&host), context(std::move(context)) {}

  ChromiumPage(const ChromiumPage&) = delete;
  ChromiumPage& operator=(const ChromiumPage&) = delete;

  // Creates the target and attaches to it; commands wait in `waiting` until the session is ready.
  void start() {
    readGeometry();
    std::weak_ptr<ChromiumPage> weak = shared_from_this();
    std::shared_ptr<DevToolsConnection> connection = context->connection;
    std::shared_ptr<FrameDecoder> decoder = context->decoder;
    json params = {{"url", "about:blank"}, {"width", viewWidth}, {"height", viewHeight}};
    connection->send("Target.createTarget", params, "",
                     [weak, connection, decoder](const json& result, const std::string& error) {
                       std::string targetId = stringField(result, "targetId");
                       if (targetId.empty()) {
                         LOG(ERROR) << "chromium engine: cannot create a page: " << error;
                         return;
                       }
                       attach(weak, connection, decoder, targetId);
                     });
  }

  // EngineView operations (UI thread):
  void navigate(const std::string& newUrl) {
    url = newUrl;
    transition = TT_EXPLICIT;
    std::weak_ptr<ChromiumPage> weak = shared_from_this();
    sendOnSession("Page.navigate", {{"url", newUrl}},
                  [weak, newUrl](const json& result, const std::string& error) {
                    // Reader thread: the failure, if any, is reported in order with the events.
                    std::string errorText = stringField(result, "errorText");
                    if (error.empty() && errorText.empty())
                      return;
                    std::string loaderId = stringField(result, "loaderId");
                    postUiTask([weak, newUrl, error, errorText, loaderId] {
                      if (auto page = weak.lock())
                        page->navigationFailed(loaderId, newUrl, error, errorText);
                    });
                  });
  }

  void reload(bool ignoreCache) {
    transition = TT_RELOAD;
    sendOnSession("Page.reload", {{"ignoreCache", ignoreCache}});
  }

  void resized() {
    int oldWidth = viewWidth, oldHeight = viewHeight;
    float oldScale = scale;
    readGeometry();
    if (oldWidth == viewWidth && oldHeight == viewHeight && oldScale == scale) {
      invalidate();
      return;
    }
    applyMetrics();
    if (screencastOn || screencastStarting) {
      // New fitting bounds; a restarted screencast also sends a frame at once.
      sendOnSession("Page.stopScreencast", json::object());
      screencastOn = false;
      screencastStarting = false;
      ensureScreencast();
    }
  }

  void invalidate() {
    std::weak_ptr<ChromiumPage> weak = shared_from_this();
    postUiTask([weak] {
      if (auto page = weak.lock())
        page->repaintLastFrame();
    });
  }

  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) {
    int buttons = pressedButtons(modifiers);
    if (mouseLeave) {
      // The protocol has no leave event: a move outside the view leaves every element.
      x = -1;
      y = -1;
    }
    sendOnSession("Input.dispatchMouseEvent", {{"type", "mouseMoved"},
                                               {"x", x},
                                               {"y", y},
                                               {"modifiers", devToolsModifiers(modifiers)},
                                               {"button", firstButtonName(buttons)},
                                               {"buttons", buttons}});
  }

  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount) {
    int buttons = pressedButtons(modifiers);
    if (mouseUp)
      buttons &= ~buttonBit(button);
    else
      buttons |= buttonBit(button);
    sendOnSession("Input.dispatchMouseEvent", {{"type", mouseUp ? "mouseReleased" : "mousePressed"},
                                               {"x", x},
                                               {"y", y},
                                               {"modifiers", devToolsModifiers(modifiers)},
                                               {"button", buttonName(button)},
                                               {"buttons", buttons},
                                               {"clickCount", clickCount}});
  }

  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
    // CEF's wheel deltas are positive towards the top and the left, the protocol's towards the
    // bottom and the right.
    sendOnSession("Input.dispatchMouseEvent", {{"type", "mouseWheel"},
                                               {"x", x},
                                               {"y", y},
                                               {"modifiers", devToolsModifiers(modifiers)},
                                               {"deltaX", -deltaX},
                                               {"deltaY", -deltaY}});
  }

  const std::string& currentUrl() const { return url; }
  bool isLoading() const { return loading; }

  // Closes the target; the host hears nothing more from this page.
  void close() {
    if (closed)
      return;
    closed = true;
    host = nullptr;
    waiting.clear();
    lastFrame = BgraImage();
    if (!sessionId.empty())
      context->connection->setEventHandler(sessionId, nullptr);
    if (!targetId.empty())
      context->connection->send("Target.closeTarget", {{"targetId", targetId}});
  }

 private:
  // Reader thread: attaches to the new target and routes its session's events to this page.
  static void attach(std::weak_ptr<ChromiumPage> weak,
                     std::shared_ptr<DevToolsConnection> connection,
                     std::shared_ptr<FrameDecoder> decoder,
                     const std::string& targetId) {
    connection->send(
        "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
        [weak, connection, decoder, targetId](const json& result, const std::string& error) {
          std::string sessionId = stringField(result, "sessionId");
          if (sessionId.empty()) {
            LOG(ERROR) << "chromium engine: cannot attach to page " << targetId << ": " << error;
            connection->send("Target.closeTarget", {{"targetId", targetId}});
            return;
          }
          // Routed before the UI thread learns of the session, so no event is missed.
          connection->setEventHandler(sessionId, eventRouter(weak, decoder));
          bool posted = postUiTask([weak, connection, targetId, sessionId] {
            auto page = weak.lock();
            if (page && !page->closed) {
              page->attached(targetId, sessionId);
              return;
            }
            connection->setEventHandler(sessionId, nullptr);
            connection->send("Target.closeTarget", {{"targetId", targetId}});
          });
          if (!posted)
            connection->setEventHandler(sessionId, nullptr);
        });
  }

  // Reader thread: frames go to the decoder, every other event to the UI thread, in order.
  static DevToolsConnection::EventHandler eventRouter(std::weak_ptr<ChromiumPage> weak,
                                                      std::shared_ptr<FrameDecoder> decoder) {
    return [weak, decoder](const std::string& method, const json& params) {
      if (method == "Page.screencastFrame") {
        int ackId = intField(params, "sessionId", 0);
        json metadata = params.contains("metadata") ? params["metadata"] : json::object();
        decoder->post(
            stringField(params, "data"),
            [weak, ackId, metadata](std::shared_ptr<BgraImage> image, const std::string& error) {
              postUiTask([weak, ackId, metadata, image, error] {
                if (auto page = weak.lock())
                  page->framed(image, error, metadata, ackId);
              });
            });
        return;
      }
      postUiTask([weak, method, params] {
        if (auto page = weak.lock())
          page->handleEvent(method, params);
      });
    };
  }

  void attached(const std::string& target, const std::string& session) {
    VLOG(1) << "chromium engine: page " << target << " attached as session " << session;
    targetId = target;
    sessionId = session;
    mainFrameId = target;  // a page target's main frame carries the target's id
    // Chromium answers these only once the page's renderer has them in force; a navigation sent
    // before would commit unseen (no Page.frameNavigated). So queued commands wait for the answers.
    std::weak_ptr<ChromiumPage> weak = shared_from_this();
    auto left = std::make_shared<std::atomic<int>>(4);
    auto answered = [weak, left](const json&, const std::string& error) {
      if (!error.empty())
        LOG(WARNING) << "chromium engine: page set-up: " << error;
      if (--*left == 0) {
        postUiTask([weak] {
          if (auto page = weak.lock())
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
  }

  void ready() {
    if (closed)
      return;
    sessionReady = true;
    std::vector<std::function<void()>> queued;
    queued.swap(waiting);
    for (auto& command : queued)
      command();
  }

  // Sends now, or once the session is ready; commands keep their order either way.
  void sendOnSession(const std::string& method,
                     const json& params,
                     DevToolsConnection::ResultCallback callback = nullptr) {
    if (closed)
      return;
    if (!sessionReady) {
      waiting.push_back([this, method, params, callback] {
        context->connection->send(method, params, sessionId, callback);
      });
      return;
    }
    context->connection->send(method, params, sessionId, callback);
  }

  void readGeometry() {
    CefRect rect = host->viewRect();
    CefScreenInfo screen = host->screenInfo();
    viewWidth = std::max(1, rect.width);
    viewHeight = std::max(1, rect.height);
    scale = screen.device_scale_factor > 0 ? screen.device_scale_factor : 1.0f;
    frameWidth = scaledLength(viewWidth, scale);
    frameHeight = scaledLength(viewHeight, scale);
    screenWidth = screen.rect.width;
    screenHeight = screen.rect.height;
  }

  json metrics() const {
    json params = {{"width", viewWidth},
                   {"height", viewHeight},
                   {"deviceScaleFactor", scale},
                   {"mobile", false}};
    if (screenWidth > 0 && screenHeight > 0) {
      params["screenWidth"] = screenWidth;
      params["screenHeight"] = screenHeight;
    }
    return params;
  }

  void applyMetrics() { sendOnSession("Emulation.setDeviceMetricsOverride", metrics()); }

  // Chromium refuses to screencast before a first navigation has committed; started then, and
  // retried on later commits and loads if it failed.
  void ensureScreencast() {
    if (closed || screencastOn || screencastStarting || !sessionReady)
      return;
    screencastStarting = true;
    json params = {{"format", context->format},
                   {"maxWidth", frameWidth},
                   {"maxHeight", frameHeight},
                   {"everyNthFrame", 1}};
    if (context->format == "jpeg")
      params["quality"] = 90;
    std::weak_ptr<ChromiumPage> weak = shared_from_this();
    sendOnSession("Page.startScreencast", params, [weak](const json&, const std::string& error) {
      postUiTask([weak, error] {
        auto page = weak.lock();
        if (!page || !page->screencastStarting)
          return;
        page->screencastStarting = false;
        page->screencastOn = error.empty();
        if (!error.empty())
          VLOG(1) << "chromium engine: screencast not started yet: " << error;
      });
    });
  }

  void acknowledge(int ackId) {
    if (!closed && !sessionId.empty())
      context->connection->send("Page.screencastFrameAck", {{"sessionId", ackId}}, sessionId);
  }

  void framed(const std::shared_ptr<BgraImage>& image,
              const std::string& error,
              const json& metadata,
              int ackId) {
    if (closed)
      return;
    if (!image) {
      LOG(ERROR) << "chromium engine: frame dropped: " << error;
      acknowledge(ackId);
      return;
    }
    // A frame captured before the last resize has the old viewport; the next one will fit.
    int capturedWidth = intField(metadata, "deviceWidth", viewWidth);
    int capturedHeight = intField(metadata, "deviceHeight", viewHeight);
    if (capturedWidth != viewWidth || capturedHeight != viewHeight) {
      acknowledge(ackId);
      return;
    }
    BgraImage frame = image->width == frameWidth && image->height == frameHeight
                          ? std::move(*image)
                          : resizeImage(*image, frameWidth, frameHeight);
    host->paint(frame.pixels.data(), frame.width, frame.height);
    if (closed)
      return;  // the paint closed the browser
    lastFrame = std::move(frame);
    acknowledge(ackId);
  }

  void repaintLastFrame() {
    if (closed || lastFrame.width != frameWidth || lastFrame.height != frameHeight)
      return;
    host->paint(lastFrame.pixels.data(), lastFrame.width, lastFrame.height);
  }

  void setLoading(bool value) {
    if (loading == value)
      return;
    loading = value;
    host->loadingStateChange(value);
  }

  bool isMainFrame(const json& params) const {
    return stringField(params, "frameId") == mainFrameId;
  }

  void handleEvent(const std::string& method, const json& params) {
    if (closed)
      return;
    if (startsWith(method, "Page.") && method != "Page.lifecycleEvent") {
      // The page's own events tell what happened to a load; Network events are too many to log.
      VLOG(1) << "chromium engine: " << method << " "
              << params.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 200);
    }
    if (method == "Page.frameStartedLoading") {
      if (isMainFrame(params))
        setLoading(true);
    } else if (method == "Page.frameStoppedLoading") {
      if (isMainFrame(params))
        setLoading(false);
    } else if (method == "Page.frameNavigated") {
      committed(params.contains("frame") ? params["frame"] : json::object());
    } else if (method == "Page.navigatedWithinDocument") {
      if (isMainFrame(params))
        url = stringField(params, "url");
    } else if (method == "Page.lifecycleEvent") {
      if (stringField(params, "name") == "load" && isMainFrame(params))
        loaded(stringField(params, "loaderId"));
    } else if (method == "Network.requestWillBeSent") {
      if (stringField(params, "type") == "Document" && isMainFrame(params)) {
        if (documentRequests.size() >= kMaxTracked)
          documentRequests.clear();
        documentRequests[stringField(params, "requestId")] =
            params.contains("request") ? stringField(params["request"], "url") : std::string();
      }
    } else if (method == "Network.responseReceived") {
      if (stringField(params, "type") == "Document" && isMainFrame(params) &&
          params.contains("response")) {
        if (documentStatus.size() >= kMaxTracked)
          documentStatus.clear();
        documentStatus[stringField(params, "loaderId")] = intField(params["response"], "status", 0);
      }
    } else if (method == "Network.loadingFinished") {
      documentRequests.erase(stringField(params, "requestId"));
    } else if (method == "Network.loadingFailed") {
      auto request = documentRequests.find(stringField(params, "requestId"));
      if (request != documentRequests.end()) {
        std::string failedUrl = request->second;
        std::string errorText = stringField(params, "errorText");
        bool canceled = params.value("canceled", false);
        documentRequests.erase(request);
        if (errorText.empty())
          errorText = canceled ? "net::ERR_ABORTED" : "net::ERR_FAILED";
        failed(stringField(params, "requestId"), errorText, failedUrl);
      }
    } else if (method == "Page.javascriptDialogOpening") {
      // Nothing here can show a dialog, and an open one would stall the page: alerts, confirms and
      // prompts are dismissed, a leave-page question lets the navigation go on.
      bool leaving = stringField(params, "type") == "beforeunload";
      VLOG(1) << "chromium engine: JavaScript dialog dismissed: " << stringField(params, "message");
      sendOnSession("Page.handleJavaScriptDialog", {{"accept", leaving}});
    } else if (method == "Inspector.targetCrashed") {
      LOG(ERROR) << "chromium engine: the page of " << url << " crashed";
      setLoading(false);
    }
  }

  void committed(const json& frame) {
    if (frame.contains("parentId") || !frame.contains("id"))
      return;  // a subframe
    mainFrameId = stringField(frame, "id");
    committedLoader = stringField(frame, "loaderId");
    std::string frameUrl = stringField(frame, "url");
    // Chromium's own error page commits after a failed navigation; the failure was reported.
    committedErrorPage = startsWith(frameUrl, "chrome-error:");
    loadEndSent = false;
    if (!committedErrorPage) {
      url = frameUrl + stringField(frame, "urlFragment");
      host->loadStart(transition);
      if (closed)
        return;
      transition = TT_LINK;  // until the host asks for the next one
    }
    ensureScreencast();
  }

  void loaded(const std::string& loaderId) {
    if (loaderId != committedLoader || committedErrorPage || loadEndSent)
      return;
    loadEndSent = true;
    int status = 0;
    auto known = documentStatus.find(loaderId);
    if (known != documentStatus.end())
      status = known->second;
    else if (startsWith(url, "file:") || startsWith(url, "data:"))
      status = 200;
    host->loadEnd(status);
    ensureScreencast();
  }

  // A main-frame navigation failed; reported once per navigation whichever report comes first.
  void failed(const std::string& loaderId,
              const std::string& errorText,
              const std::string& failedUrl) {
    std::string key = loaderId.empty() ? failedUrl : loaderId;
    if (!reportedFailures.insert(key).second)
      return;
    if (reportedFailures.size() > kMaxTracked)
      reportedFailures = {key};
    host->loadError(netErrorCode(errorText), errorText, failedUrl.empty() ? url : failedUrl);
  }

  void navigationFailed(const std::string& loaderId,
                        const std::string& failedUrl,
                        const std::string& protocolError,
                        const std::string& errorText) {
    if (closed)
      return;
    if (!errorText.empty()) {
      failed(loaderId, errorText, failedUrl);
      return;
    }
    // The command itself was refused (a URL Chromium cannot parse); nothing started loading.
    bool invalid = protocolError.find("invalid URL") != std::string::npos ||
                   protocolError.find("Invalid") != std::string::npos;
    failed(std::string(), invalid ? "net::ERR_INVALID_URL" : "net::ERR_FAILED", failedUrl);
  }

  ViewHost* host;  // null once closed
  const std::shared_ptr<const EngineContext> context;

  // Only on the UI thread.
  bool closed = false;
  std::string targetId;
  std::string sessionId;
  bool sessionReady = false;                   // set up; commands go out at once
  std::vector<std::function<void()>> waiting;  // commands sent once the session is ready
  int viewWidth = 1, viewHeight = 1;
  float scale = 1;
  int frameWidth = 1, frameHeight = 1;
  int screenWidth = 0, screenHeight = 0;
  bool screencastOn = false;
  bool screencastStarting = false;
  BgraImage lastFrame;  // repainted on invalidate()
  std::string mainFrameId;
  std::string url;
  bool loading = false;
  cef_transition_type_t transition = TT_EXPLICIT;
  std::string committedLoader;
  bool committedErrorPage = false;
  bool loadEndSent = false;
  std::map<std::string, std::string> documentRequests;  // requestId -> URL
  std::map<std::string, int> documentStatus;            // loaderId -> HTTP status
  std::set<std::string> reportedFailures;
};

// Owned by the browser; every call on the UI thread.
class ChromiumView : public EngineView {
 public:
  explicit ChromiumView(std::shared_ptr<ChromiumPage> page) : page(std::move(page)) {}
  ~ChromiumView() override { page->close(); }

  void navigate(const std::string& url) override { page->navigate(url); }
  void reload(bool ignoreCache) override { page->reload(ignoreCache); }
  void resized() override { page->resized(); }
  void invalidate() override { page->invalidate(); }
  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) override {
    page->mouseMove(x, y, modifiers, mouseLeave);
  }
  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount) override {
    page->mouseClick(x, y, modifiers, button, mouseUp, clickCount);
  }
  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) override {
    page->mouseWheel(x, y, modifiers, deltaX, deltaY);
  }
  std::string url() const override { return page->currentUrl(); }
  bool isLoading() const override { return page->isLoading(); }
  void close() override { page->close(); }

 private:
  const std::shared_ptr<ChromiumPage> page;
};

std::string processScaleSetting() {
  const char* value = std::getenv("TAVREL_CHROMIUM_DEVICE_SCALE");
  if (!value || !*value)
    return "1";
  char* end = nullptr;
  double scale = std::strtod(value, &end);
  if (*end != '\0' || !(scale > 0 && scale <= 8)) {
    LOG(WARNING) << "chromium engine: TAVREL_CHROMIUM_DEVICE_SCALE=" << value
                 << " is not a scale between 0 and 8; using 1";
    return "1";
  }
  return value;
}

// Not thread-safe: created, used and shut down on the UI thread.
class ChromiumEngine : public Engine {
 public:
  ChromiumEngine() = default;
  ~ChromiumEngine() override { shutdown(); }

  const char* name() const override { return "chromium"; }

  // Starts the engine process and waits (bounded) until Chromium answers on its pipe.
  void start(const EngineConfig& config) {
    ChromiumLaunch launch;
    launch.binary = resolveChromiumBinary(config.extractionDir);
    std::string helper = config.subprocessPath.empty() ? config.extractionDir + "/tavrel-helper"
                                                       : config.subprocessPath;
    if (::access(helper.c_str(), X_OK) != 0)
      throw std::runtime_error("the sub-process executable " + helper + " cannot be run");
    launch.deviceScale = processScaleSetting();
    const char* format = std::getenv("TAVREL_SCREENCAST_FORMAT");
    auto context = std::make_shared<EngineContext>();
    context->format = format && std::string(format) == "jpeg" ? "jpeg" : "png";
    profileDir = makePrivateDirectory(kProfilePrefix);
    launch.userDataDir = profileDir;
    try {
      process = std::make_unique<EngineProcess>(helper, engineProcessArguments(helper, launch));
      outputLog = std::make_unique<EngineOutputLog>(process->takeOutput());
      auto stopping = this->stopping;
      context->connection =
          std::make_shared<DevToolsConnection>(process->takeConnection(), [stopping] {
            if (!*stopping)
              LOG(ERROR) << "chromium engine: Chromium has gone; its pages stay as they were";
          });
      context->connection->start();
      json version =
          context->connection->call("Browser.getVersion", json::object(), "", kStartupTimeout);
      // The handler belongs to the connection and runs on its reader thread, so the raw pointer
      // cannot outlive what it points to.
      DevToolsConnection* connection = context->connection.get();
      context->connection->setEventHandler("", [connection](const std::string& method,
                                                            const json& params) {
        if (method == "Target.targetCrashed") {
          LOG(ERROR) << "chromium engine: page " << stringField(params, "targetId") << " crashed";
        } else if (method == "Target.targetCreated") {
          // A page opened by one of ours (window.open, target=_blank) has no browser to show it
          // and nobody who could close it; close it at once instead of letting it run unseen.
          const json info = params.value("targetInfo", json::object());
          if (stringField(info, "type") == "page" && !stringField(info, "openerId").empty()) {
            LOG(WARNING) << "chromium engine: closing popup page "
                         << stringField(info, "targetId") << " opened by page "
                         << stringField(info, "openerId") << " (windowless browsers show no popups)";
            connection->send("Target.closeTarget", {{"targetId", stringField(info, "targetId")}});
          }
        }
      });
      context->connection->call("Target.setDiscoverTargets", {{"discover", true}}, "",
                                kStartupTimeout);
      closeInitialPages(*context->connection);
      context->decoder = std::make_shared<FrameDecoder>();
      this->context = context;
      LOG(INFO) << "chromium engine: " << stringField(version, "product") << " in engine process "
                << process->pid() << ", profile " << profileDir;
    } catch (const std::exception& e) {
      std::string reason = e.what();
      if (context->connection)
        context->connection->close();
      int exitCode = 0;
      if (process && process->waitForExit(std::chrono::milliseconds(500), exitCode))
        reason += " (engine process exited with code " + std::to_string(exitCode) + ")";
      *stopping = true;
      process.reset();
      outputLog.reset();
      removeProfile();
      throw std::runtime_error("chromium engine: " + reason);
    }
  }

  std::unique_ptr<EngineView> createView(ViewHost& host) override {
    auto page = std::make_shared<ChromiumPage>(host, context);
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::weak_ptr<ChromiumPage>& p) { return p.expired(); }),
                pages.end());
    pages.push_back(page);
    page->start();
    return std::make_unique<ChromiumView>(page);
  }

  void shutdown() override {
    if (!context)
      return;
    *stopping = true;
    for (auto& weak : pages) {
      if (auto page = weak.lock())
        page->close();
    }
    pages.clear();
    DevToolsConnection& connection = *context->connection;
    int exitCode = 0;
    if (connection.isConnected())
      connection.send("Browser.close", json::object());
    if (!process->waitForExit(kCloseTimeout, exitCode)) {
      LOG(WARNING) << "chromium engine: Chromium did not close within " << kCloseTimeout.count()
                   << " s; killed";
      process->kill();
    }
    // Chromium's pipe closes when its browser process is gone; then its profile is free.
    connection.waitForDisconnect(kDisconnectTimeout);
    connection.close();
    context->decoder->stop();
    context.reset();
    process.reset();
    outputLog.reset();
    removeProfile();
    VLOG(1) << "chromium engine: shut down";
  }

 private:
  // Chromium may open a blank page of its own at start; browsers create their own targets.
  static void closeInitialPages(DevToolsConnection& connection) {
    json targets = connection.call("Target.getTargets", json::object(), "", kStartupTimeout);
    if (!targets.contains("targetInfos") || !targets["targetInfos"].is_array())
      return;
    for (const json& info : targets["targetInfos"]) {
      if (stringField(info, "type") == "page")
        connection.send("Target.closeTarget", {{"targetId", stringField(info, "targetId")}});
    }
  }

  void removeProfile() {
    if (profileDir.empty())
      return;
    std::string error;
    if (!removeProfileDirectory(profileDir, error))
      LOG(WARNING) << "chromium engine: " << error;
    profileDir.clear();
  }

  std::shared_ptr<EngineContext> context;  // null before start and after shutdown
  std::unique_ptr<EngineProcess> process;
  std::unique_ptr<EngineOutputLog> outputLog;
  std::string profileDir;
  std::vector<std::weak_ptr<ChromiumPage>> pages;
  // Read on the reader thread when the pipe closes: an expected close is not an error.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::unique_ptr<Engine> createChromiumEngine(const EngineConfig& config) {
  auto engine = std::make_unique<ChromiumEngine>();
  engine->start(config);
  return engine;
}

}  // namespace cefstandin
