// How one browser's frames reach its host's buffer file: whole, or (for a host that asked for
// them) only the rectangles that changed since the frame before.
#ifndef TAVREL_NATIVE_STANDALONE_FRAMEWRITER_H_
#define TAVREL_NATIVE_STANDALONE_FRAMEWRITER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SharedFrameBuffer.h"
#include "include/internal/cef_types_wrappers.h"

namespace tavrel {

// Thread safety: `write` and `frameNotTaken` run on the CEF UI thread only; `replaceFile` runs on
// the channel's reader thread. `lock` guards the buffer between the two and is held only while a
// frame is written or the buffer swapped, never while the host is asked anything.
//
// The file always holds one complete frame where a frame was written in full: rectangles are
// written only over the previous frame of the same size in the same file, as the host last took
// it. Anything else (the first frame, a new size, a popup's pixels, a frame cut by a small buffer
// or dropped, a host that did not take a frame, a new file) makes the next frame whole.
class FrameWriter {
 public:
  // Maps `file` (see SharedFrameBuffer; throws its failure). `browserId` names the browser in the
  // log lines of dropped frames.
  FrameWriter(const std::string& browserId, const std::string& file, uint32_t size);

  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // UI thread. Puts a width x height BGRA frame into the file (at most the buffer's size of it).
  // With `changedOnly`, a view frame (`isView`) of the previous frame's size goes in as its
  // `dirty` rectangles (clipped to the frame); otherwise, and when no rectangle is left, whole.
  // Returns false when the frame is dropped (the file no longer holds it, its blocks cannot be
  // reserved, a write fails): a WARNING naming the browser at the first drop of a run, an INFO line
  // when frames go in again. On success `rects` gets what was written as ",x,y,w,h" groups (the
  // whole frame is one group), for the announcement of a host that asked for them.
  bool write(const void* pixels,
             int width,
             int height,
             bool isView,
             const std::vector<CefRect>& dirty,
             bool changedOnly,
             std::string& rects);

  // UI thread: the host did not take the last frame; the next one goes in whole.
  void frameNotTaken();

  // Reader thread: frames go into `file` (of `size` bytes) from now on, the next one whole. Throws
  // the buffer's failure and keeps the old file then.
  void replaceFile(const std::string& file, uint32_t size);

  // The buffer's size now.
  uint32_t size();

 private:
  // Logs a dropped frame (WARNING at the first of a run) and forgets the file's contents.
  void drop(const std::string& why);

  const std::string browserId;
  std::mutex lock;
  std::unique_ptr<SharedFrameBuffer> buffer;  // under `lock`
  // Whether the file holds the complete last frame, of lastWidth x lastHeight; under `lock`.
  bool intact = false;
  int lastWidth = 0;
  int lastHeight = 0;
  // Frames dropped since the last one written; UI thread only.
  uint64_t droppedFrames = 0;
};

// The rectangles of `dirty` clipped to a width x height frame, empty ones left out.
std::vector<CefRect> clipToFrame(const std::vector<CefRect>& dirty, int width, int height);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_FRAMEWRITER_H_
