/*
 * Answers CEF's render-handler questions by sending one request per question to the host, blocking
 * the UI thread until the answer arrives, then parsing a comma-separated body. Each callback
 * catches every failure, logs it and falls back to false or a 1x1 view, so no exception reaches
 * CEF. Frames are written by the FrameWriter into the host's buffer file before the paint request
 * is sent. A failed paint request tells the writer the frame was not taken. Only the
 * dirty-subscription pointer and the buffer file are set from the reader thread.
 */
#include "RenderHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <vector>

#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// The whole body "null" is the host's way of having no answer; those callbacks return false
// without touching the output.
const char kNull[] = "null";

// Reads four ints starting at `first`; the caller must already have checked there are at least
// first + 4 fields. "10,20,800,600" gives CefRect(10, 20, 800, 600).
CefRect readRect(const std::vector<std::string>& fields, size_t first) {
  const int x = parseInt(fields[first]);
  const int y = parseInt(fields[first + 1]);
  const int width = parseInt(fields[first + 2]);
  const int height = parseInt(fields[first + 3]);
  return CefRect(x, y, width, height);
}

// A screen coordinate from the host's decimal text, truncated toward zero and clamped to the int
// range: converting a float outside it is undefined.
int readScreenCoordinate(const std::string& text) {
  const float value = parseFloat(text);
  if (!std::isfinite(value))
    throw std::invalid_argument("screen point is not a finite number: " + text);
  // 2^31 is exact as a float; INT_MAX is not.
  constexpr float kLimit = 2147483648.0f;
  // 3e9 clamps to 2147483647. The largest float below 2^31 is 2147483520, which still fits an int.
  if (value >= kLimit)
    return std::numeric_limits<int>::max();
  if (value <= -kLimit)
    return std::numeric_limits<int>::min();
  // Truncation toward zero: "12.7" gives 12 and "-3.9" gives -3.
  return static_cast<int>(value);
}

}  // namespace

// FrameWriter maps the file here, so its failure leaves the constructor and no handler is made.
RenderHandler::RenderHandler(MessageChannel& channel,
                             const std::string& browserId,
                             const std::string& bufferFile,
                             uint32_t bufferSize)
    : channel(&channel), browserId(browserId), frames(browserId, bufferFile, bufferSize) {}

RenderHandler::~RenderHandler() {
  VLOG(1) << "destroying RenderHandler";
}

// The request name is the prefix plus this browser's id, e.g. "browser_getViewRect_" + id. get()
// waits for the host and rethrows its failure.
std::string RenderHandler::ask(const char* prefix, const std::string& payload) {
  return channel->sendRequest(prefix + browserId, payload).get();
}

bool RenderHandler::GetRootScreenRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  LOG(INFO) << "GetRootScreenRect";
  try {
    const std::string body = ask("browser_getRootScreenRect_", "");
    if (body == kNull)
      return false;
    const std::vector<std::string> fields = splitString(body, ',');
    requireFields(fields, 4, "root screen rect");
    rect = readRect(fields, 0);
    return true;
  } catch (const std::exception& e) {
    LOG(WARNING) << "failed to retrieve root screen rect: " << e.what();
    return false;
  }
}

void RenderHandler::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  LOG(INFO) << "GetViewRect";
  try {
    // No "null" case here: the method returns void and must always fill `rect`.
    const std::vector<std::string> fields = splitString(ask("browser_getViewRect_", ""), ',');
    requireFields(fields, 4, "view rect");
    CefRect answer = readRect(fields, 0);
    // CEF's renderer fails on an empty view; negative sizes are the host's business.
    if (answer.width == 0 || answer.height == 0) {
      LOG(WARNING) << "zero-sized view rect, enlarging to avoid crash of renderer";
      answer.width += 1;
      answer.height += 1;
    }
    rect = answer;
  } catch (const std::exception& e) {
    LOG(ERROR) << "failed to retrieve view rect: " << e.what();
    // Any failure still leaves CEF a non-empty view.
    rect = CefRect(0, 0, 1, 1);
  }
}

bool RenderHandler::GetScreenPoint(CefRefPtr<CefBrowser>,
                                   int viewX,
                                   int viewY,
                                   int& screenX,
                                   int& screenY) {
  try {
    const std::string body =
        ask("browser_getScreenPoint_", std::to_string(viewX) + "," + std::to_string(viewY));
    if (body == kNull)
      return false;
    const std::vector<std::string> fields = splitString(body, ',');
    requireFields(fields, 2, "screen point");
    screenX = readScreenCoordinate(fields[0]);
    screenY = readScreenCoordinate(fields[1]);
    return true;
  } catch (const std::exception& e) {
    LOG(WARNING) << "failed to get screen point: " << e.what();
    return false;
  }
}

bool RenderHandler::GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& screen_info) {
  LOG(INFO) << "GetScreenInfo";
  try {
    const std::string body = ask("browser_getScreenInfo_", "");
    if (body == kNull)
      return false;
    const std::vector<std::string> fields = splitString(body, ',');
    requireFields(fields, 12, "screen info");
    // Field order: scale, depth, depthPerComponent, monochrome, then the screen rect at 4..7 and
    // the available rect at 8..11.
    const float scale = parseFloat(fields[0]);
    const int depth = parseInt(fields[1]);
    const int depthPerComponent = parseInt(fields[2]);
    const bool monochrome = parseFlag(fields[3]);
    const CefRect screen = readRect(fields, 4);
    const CefRect available = readRect(fields, 8);
    // Only a complete answer replaces the caller's info.
    screen_info = CefScreenInfo(scale, depth, depthPerComponent, monochrome, screen, available);
    return true;
  } catch (const std::exception& e) {
    LOG(WARNING) << "failed to retrieve screen info: " << e.what();
    return false;
  }
}

void RenderHandler::OnPaint(CefRefPtr<CefBrowser>,
                            PaintElementType type,
                            const RectList& dirtyRects,
                            const void* buffer,
                            int width,
                            int height) {
  VLOG(1) << "OnPaint";
  // No subscription pointer means whole frames. The flag is read at every paint, so a change
  // applies from the next frame.
  const bool changedOnly = dirtyWanted && dirtyWanted->load();
  std::string rects;
  // On false the frame was not stored, and the host is not told. When changedOnly is set, `rects`
  // receives the ",x,y,w,h" groups.
  if (!frames.write(buffer, width, height, type == PET_VIEW, dirtyRects, changedOnly, rects))
    return;
  try {
    // A whole 800x600 frame sends "800,600", and one dirty rect makes it "800,600,0,0,100,50".
    // Waiting for the answer keeps the next frame from overwriting the buffer before the host has
    // read it.
    ask("browser_onPaint_", std::to_string(width) + "," + std::to_string(height) + rects);
  } catch (const std::exception& e) {
    // The host never confirmed this frame, so the writer is told it was not taken.
    frames.frameNotTaken();
    LOG(WARNING) << "invocation of onPaint handler failed, event/frame likely ignored: "
                 << e.what();
  }
}

void RenderHandler::followDirtySubscription(std::shared_ptr<const std::atomic<bool>> wanted) {
  // Set before the browser exists, so the UI thread's later reads see it.
  dirtyWanted = std::move(wanted);
}

void RenderHandler::replaceBufferFile(const std::string& file, uint32_t size) {
  // On failure the writer keeps the old file and the exception goes to the reader-thread caller.
  frames.replaceFile(file, size);
}

void RenderHandler::OnAcceleratedPaint(CefRefPtr<CefBrowser>,
                                       PaintElementType,
                                       const RectList&,
                                       const CefAcceleratedPaintInfo&) {
  VLOG(1) << "OnAcceleratedPaint";
  // Accelerated frames are dropped; only OnPaint delivers pixels to the host.
  LOG(WARNING) << "OnAcceleratedPaint not implemented!";
}

}  // namespace tavrel
