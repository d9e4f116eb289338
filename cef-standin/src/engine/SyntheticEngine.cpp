#include "engine/SyntheticEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "Runtime.h"
#include "engine/FileUrl.h"
#include "include/base/cef_logging.h"

namespace cefstandin {
namespace synthetic {

namespace {

cef_errorcode_t fail(cef_errorcode_t code, const char* name, std::string& errorText) {
  errorText = name;
  return code;
}

std::string trimAsciiWhitespace(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
    --end;
  return text.substr(begin, end - begin);
}

// Schemes whose URLs need a host ("http:" alone names nothing).
bool needsHost(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// `rest` is what follows "scheme:". Slashes after the colon are optional for these schemes.
bool hasValidHost(const std::string& rest) {
  size_t begin = rest.find_first_not_of("/\\");
  if (begin == std::string::npos)
    return false;
  const size_t end = rest.find_first_of("/\\?#", begin);
  std::string authority = rest.substr(begin, end == std::string::npos ? end : end - begin);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority = authority.substr(at + 1);
  std::string host = authority;
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    host = authority.substr(0, colon);
  }
  if (host.empty())
    return false;
  return std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '^' || c == '|';
  });
}

// `rest` is what follows "file:": an optional "//host" and the path.
cef_errorcode_t classifyFile(const std::string& rest, std::string& errorText) {
  constexpr bool kDriveLetters = std::filesystem::path::preferred_separator == '\\';
  const std::string path = fileUrlPath(rest, kDriveLetters);
  if (path.find('\0') != std::string::npos)
    return fail(ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND", errorText);

  std::error_code ec;
  const std::filesystem::path file = std::filesystem::u8path(path);
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status))
    return fail(ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND", errorText);
  if (std::filesystem::is_directory(status))
    return ERR_NONE;  // a directory shows its listing
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return fail(ERR_ACCESS_DENIED, "net::ERR_ACCESS_DENIED", errorText);
  return ERR_NONE;
}

}  // namespace

cef_errorcode_t classifyUrl(const std::string& rawUrl, std::string& errorText) {
  errorText.clear();
  const std::string url = trimAsciiWhitespace(rawUrl);
  const size_t colon = url.find(':');
  if (url.empty() || colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])))
    return fail(ERR_INVALID_URL, "net::ERR_INVALID_URL", errorText);
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
      return fail(ERR_INVALID_URL, "net::ERR_INVALID_URL", errorText);
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  const std::string rest = url.substr(colon + 1);
  if (scheme == "file")
    return classifyFile(rest, errorText);
  if (needsHost(scheme) && !hasValidHost(rest))
    return fail(ERR_INVALID_URL, "net::ERR_INVALID_URL", errorText);
  return ERR_NONE;
}

namespace {

int frameSide(int viewSide, float scale) {
  const double side = std::round(static_cast<double>(viewSide) * scale);
  if (!(side >= 1))
    return 1;
  if (side > kMaxFrameSide)
    return kMaxFrameSide;
  return static_cast<int>(side);
}

// floor(value x scale) kept well inside int range, so that marker arithmetic cannot overflow.
int scaledCoordinate(int value, float scale) {
  const double scaled = std::floor(static_cast<double>(value) * scale);
  return static_cast<int>(std::max(-1e9, std::min(1e9, scaled)));
}

uint32_t buttonBit(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return 1;
    case MBT_MIDDLE:
      return 2;
    case MBT_RIGHT:
      return 4;
  }
  return 0;
}

// The state and pixels of one view. Only the UI thread touches it. Held by its SyntheticView and,
// weakly, by a pending paint task; `host` is null once the view is closed.
class ViewCore : public std::enable_shared_from_this<ViewCore> {
 public:
  explicit ViewCore(ViewHost& host) : host(&host) {}

  void detach() { host = nullptr; }
  bool attached() const { return host != nullptr; }

  // Asks the host for the screen, the view rectangle and the root window rectangle.
  void askGeometry() {
    std::shared_ptr<ViewCore> keep = shared_from_this();
    if (!host)
      return;
    const CefScreenInfo screen = host->screenInfo();
    scale = screen.device_scale_factor > 0 && std::isfinite(screen.device_scale_factor)
                ? screen.device_scale_factor
                : 1.0f;
    if (!host)
      return;
    const CefRect rect = host->viewRect();
    viewWidth = std::max(1, rect.width);
    viewHeight = std::max(1, rect.height);
    if (!host)
      return;
    CefRect root;
    if (host->rootScreenRect(root)) {
      rootX = root.x;
      rootY = root.y;
    } else {
      rootX = rootY = 0;
    }
    const int width = frameSide(viewWidth, scale);
    const int height = frameSide(viewHeight, scale);
    if ((width == kMaxFrameSide || height == kMaxFrameSide) &&
        (width != frameWidth || height != frameHeight)) {
      LOG(WARNING) << "view " << viewWidth << "x" << viewHeight << " at scale " << scale
                   << " exceeds the largest frame; painting " << width << "x" << height;
    }
    frameWidth = width;
    frameHeight = height;
  }

  void navigate(const std::string& newUrl) {
    url = newUrl;
    load(TT_EXPLICIT);
  }

  void reload(bool ignoreCache) {
    ++(ignoreCache ? reloadsIgnoringCache : reloads);
    load(TT_RELOAD);
  }

  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) {
    mouseX = x;
    mouseY = y;
    lastModifiers = modifiers;
    mouseInside = !mouseLeave;
    requestPaint();
  }

  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount) {
    std::shared_ptr<ViewCore> keep = shared_from_this();
    mouseX = x;
    mouseY = y;
    lastModifiers = modifiers;
    lastClickCount = clickCount;
    mouseInside = true;
    if (mouseUp) {
      buttons &= ~buttonBit(button);
    } else {
      ++presses;
      buttons |= buttonBit(button);
      int screenX = 0;
      int screenY = 0;
      if (host && host->screenPoint(x, y, screenX, screenY)) {
        screenPointX = screenX;
        screenPointY = screenY;
      } else {
        screenPointX = screenPointY = 0;
      }
    }
    requestPaint();
  }

  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
    mouseX = x;
    mouseY = y;
    lastModifiers = modifiers;
    scrollX += deltaX;
    scrollY += deltaY;
    requestPaint();
  }

  // Posts one paint unless one is already pending; the pending one will show the latest state.
  void requestPaint() {
    if (!host || paintPending)
      return;
    std::weak_ptr<ViewCore> weak = weak_from_this();
    paintPending = postUiTask([weak] {
      if (std::shared_ptr<ViewCore> core = weak.lock()) {
        core->paintPending = false;
        core->paint();
      }
    });
  }

  const std::string& currentUrl() const { return url; }
  bool isLoading() const { return loading; }

 private:
  void load(cef_transition_type_t transition) {
    std::shared_ptr<ViewCore> keep = shared_from_this();
    std::string errorText;
    const cef_errorcode_t error = classifyUrl(url, errorText);
    loading = true;
    if (host)
      host->loadingStateChange(true);
    if (error == ERR_NONE) {
      loadResult = 200;
      if (host)
        host->loadStart(transition);
      if (host)
        host->loadEnd(200);
    } else {
      loadResult = error;
      if (host)
        host->loadError(error, errorText, url);
    }
    loading = false;
    if (host)
      host->loadingStateChange(false);
    requestPaint();
  }

  int64_t slotValue(int slot) const {
    switch (slot) {
      case kSlotPressCount:
        return presses;
      case kSlotButtons:
        return buttons;
      case kSlotMouseX:
        return mouseX;
      case kSlotMouseY:
        return mouseY;
      case kSlotScrollX:
        return scrollX;
      case kSlotScrollY:
        return scrollY;
      case kSlotReloads:
        return reloads;
      case kSlotReloadsIgnoringCache:
        return reloadsIgnoringCache;
      case kSlotViewWidth:
        return viewWidth;
      case kSlotViewHeight:
        return viewHeight;
      case kSlotScalePercent:
        return std::lround(static_cast<double>(scale) * 100);
      case kSlotLoadResult:
        return loadResult;
      case kSlotScreenPointX:
        return screenPointX;
      case kSlotScreenPointY:
        return screenPointY;
      case kSlotRootRectX:
        return rootX;
      case kSlotRootRectY:
        return rootY;
      case kSlotMouseInside:
        return mouseInside ? 1 : 0;
      case kSlotLastClickCount:
        return lastClickCount;
      case kSlotLastModifiers:
        return lastModifiers;
      default:
        return 0;
    }
  }

  void paint() {
    std::shared_ptr<ViewCore> keep = shared_from_this();
    if (!host)
      return;
    // The frame is taken out of `pixels` while the host reads it, so a paint nested inside the
    // host's callback cannot rewrite it underneath; the storage is handed back afterwards.
    std::vector<uint32_t> frame;
    frame.swap(pixels);
    const size_t width = static_cast<size_t>(frameWidth);
    const size_t height = static_cast<size_t>(frameHeight);
    frame.assign(width * height, 0xFF000000u | (fnv1a32(url) & 0x007F7F7Fu));

    if (mouseInside) {
      uint32_t colour = 0xFFFFFFFFu;
      if (buttons != 0) {
        colour = 0xFF000000u | ((buttons & 1) ? 0xFF0000u : 0) | ((buttons & 2) ? 0x00FF00u : 0) |
                 ((buttons & 4) ? 0x0000FFu : 0);
      }
      const int cx = scaledCoordinate(mouseX, scale);
      const int cy = scaledCoordinate(mouseY, scale);
      const int r = std::max(1, static_cast<int>(std::lround(2.0 * scale)));
      const int x0 = std::max(0, cx - r);
      const int x1 = std::min(frameWidth - 1, cx + r);
      const int y0 = std::max(0, cy - r);
      const int y1 = std::min(frameHeight - 1, cy + r);
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
          frame[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = colour;
      }
    }

    const int slots = std::min<int>(kSlotCount, frameWidth);
    for (int slot = 0; slot < slots; ++slot)
      frame[static_cast<size_t>(slot)] = encodeValue(slotValue(slot));

    host->paint(frame.data(), frameWidth, frameHeight);
    if (pixels.empty())
      pixels.swap(frame);
  }

  ViewHost* host;
  std::vector<uint32_t> pixels;
  bool paintPending = false;

  std::string url;
  bool loading = false;
  int loadResult = 0;

  float scale = 1.0f;
  int viewWidth = 1;
  int viewHeight = 1;
  int frameWidth = 1;
  int frameHeight = 1;
  int rootX = 0;
  int rootY = 0;

  int mouseX = 0;
  int mouseY = 0;
  bool mouseInside = false;
  uint32_t buttons = 0;
  uint32_t lastModifiers = 0;
  int lastClickCount = 0;
  int screenPointX = 0;
  int screenPointY = 0;
  int64_t presses = 0;
  int64_t scrollX = 0;
  int64_t scrollY = 0;
  int64_t reloads = 0;
  int64_t reloadsIgnoringCache = 0;
};

// Created, called and destroyed on the UI thread.
class SyntheticView : public EngineView {
 public:
  explicit SyntheticView(ViewHost& host) : core(std::make_shared<ViewCore>(host)) {
    core->askGeometry();
  }
  ~SyntheticView() override { close(); }

  SyntheticView(const SyntheticView&) = delete;
  SyntheticView& operator=(const SyntheticView&) = delete;

  void navigate(const std::string& url) override {
    if (core)
      core->navigate(url);
  }
  void reload(bool ignoreCache) override {
    if (core)
      core->reload(ignoreCache);
  }
  void resized() override {
    if (!core)
      return;
    core->askGeometry();
    if (core)
      core->requestPaint();
  }
  void invalidate() override {
    if (core)
      core->requestPaint();
  }
  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) override {
    if (core)
      core->mouseMove(x, y, modifiers, mouseLeave);
  }
  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount) override {
    if (core)
      core->mouseClick(x, y, modifiers, button, mouseUp, clickCount);
  }
  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) override {
    if (core)
      core->mouseWheel(x, y, modifiers, deltaX, deltaY);
  }

  std::string url() const override { return core ? core->currentUrl() : std::string(); }
  bool isLoading() const override { return core && core->isLoading(); }

  void close() override {
    if (!core)
      return;
    core->detach();
    core.reset();
  }

 private:
  // Null once closed. A pending paint holds it weakly and finds it gone or detached.
  std::shared_ptr<ViewCore> core;
};

// Stateless apart from its views, which the browsers own.
class SyntheticEngine : public Engine {
 public:
  const char* name() const override { return "synthetic"; }
  std::unique_ptr<EngineView> createView(ViewHost& host) override {
    return std::make_unique<SyntheticView>(host);
  }
  void shutdown() override {}
};

}  // namespace
}  // namespace synthetic

std::unique_ptr<Engine> createSyntheticEngine(const EngineConfig&) {
  return std::make_unique<synthetic::SyntheticEngine>();
}

}  // namespace cefstandin
