#include "FrameWriter.h"

#include <algorithm>

#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

std::string group(const CefRect& r) {
  return "," + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
         "," + std::to_string(r.height);
}

}  // namespace

std::vector<CefRect> clipToFrame(const std::vector<CefRect>& dirty, int width, int height) {
  std::vector<CefRect> clipped;
  for (const CefRect& r : dirty) {
    // Computed wide: a rectangle near the int range must not wrap.
    const int64_t left = std::max<int64_t>(r.x, 0);
    const int64_t top = std::max<int64_t>(r.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{r.x} + r.width, width);
    const int64_t bottom = std::min<int64_t>(int64_t{r.y} + r.height, height);
    if (right > left && bottom > top) {
      clipped.emplace_back(static_cast<int>(left), static_cast<int>(top),
                           static_cast<int>(right - left), static_cast<int>(bottom - top));
    }
  }
  return clipped;
}

FrameWriter::FrameWriter(const std::string& browserId, const std::string& file, uint32_t size)
    : browserId(browserId), buffer(new SharedFrameBuffer(file, size)) {}

uint32_t FrameWriter::size() {
  std::lock_guard<std::mutex> guard(lock);
  return buffer->getSize();
}

void FrameWriter::replaceFile(const std::string& file, uint32_t size) {
  std::unique_ptr<SharedFrameBuffer> replacement(new SharedFrameBuffer(file, size));
  std::unique_ptr<SharedFrameBuffer> old;
  {
    std::lock_guard<std::mutex> guard(lock);
    old = std::move(buffer);
    buffer = std::move(replacement);
    intact = false;
  }
  LOG(INFO) << "frames of browser " << browserId << " go to a new buffer file of " << size
            << " bytes";
  // `old` is unmapped here, outside the lock; its file stays the host's.
}

void FrameWriter::frameNotTaken() {
  std::lock_guard<std::mutex> guard(lock);
  intact = false;
}

void FrameWriter::drop(const std::string& why) {
  intact = false;
  if (droppedFrames++ == 0)
    LOG(WARNING) << "frame dropped: the buffer file of browser " << browserId << why;
}

bool FrameWriter::write(const void* pixels,
                        int width,
                        int height,
                        bool isView,
                        const std::vector<CefRect>& dirty,
                        bool changedOnly,
                        std::string& rects) {
  rects.clear();
  std::lock_guard<std::mutex> guard(lock);
  // Computed wide so a huge frame cannot wrap to a small count; never more than the buffer holds.
  const uint64_t frameBytes = (width > 0 && height > 0)
                                  ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4
                                  : 0;
  const uint64_t count = std::min<uint64_t>(frameBytes, buffer->getSize());
  if (count == 0 || pixels == nullptr) {
    intact = false;
    return true;  // nothing to write; announced as before
  }
  // A host that shortened its file gets no frame copied past its end: the frame is dropped and not
  // announced. A file shortened during the copy fails the copy (see SharedFrameBuffer::write).
  const uint64_t fileLength = buffer->currentFileLength();
  if (fileLength < count) {
    drop(" holds " + std::to_string(fileLength) + " bytes, the frame needs " +
         std::to_string(count));
    return false;
  }
  if (const int error = buffer->reserve(count)) {
    drop(" cannot hold " + std::to_string(count) + " bytes: " +
         frameBufferFailure("reserving its blocks failed", error));
    return false;
  }

  std::vector<CefRect> changed;
  const bool whole = frameBytes > count;  // a cut frame is never a base for rectangles
  if (changedOnly && isView && !whole && intact && width == lastWidth && height == lastHeight)
    changed = clipToFrame(dirty, width, height);
  const auto* source = static_cast<const uint8_t*>(pixels);
  std::vector<SharedFrameBuffer::Span> spans;
  if (changed.empty()) {
    spans.push_back({0, static_cast<size_t>(count)});
    if (changedOnly)
      rects = group(CefRect(0, 0, width, height));
  } else {
    // Each row of each rectangle: copies into the view cost no system call, so only the changed
    // pixels are copied.
    const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(width)} * 4;
    for (const CefRect& r : changed) {
      for (int row = r.y; row < r.y + r.height; ++row) {
        spans.push_back({uint64_t{static_cast<uint32_t>(row)} * rowBytes +
                             uint64_t{static_cast<uint32_t>(r.x)} * 4,
                         static_cast<size_t>(r.width) * 4});
      }
      rects += group(r);
    }
  }
  const int error = buffer->write(source, spans);
  if (error != 0) {
    rects.clear();
    drop(" could not be written: the file no longer holds a page of it");
    return false;
  }
  if (droppedFrames > 0) {
    LOG(INFO) << "frames of browser " << browserId << " fit the buffer file again after "
              << droppedFrames << " dropped";
    droppedFrames = 0;
  }
  // Only a view frame written in full (or over an intact one) leaves a base for rectangles.
  intact = isView && !whole;
  lastWidth = width;
  lastHeight = height;
  return true;
}

}  // namespace tavrel
