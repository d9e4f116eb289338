// The render handler of one browser of the standalone program: puts CEF's questions to the host and
// hands every frame over through the host's buffer file.
#ifndef TAVREL_NATIVE_STANDALONE_RENDERHANDLER_H_
#define TAVREL_NATIVE_STANDALONE_RENDERHANDLER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "FrameWriter.h"
#include "MessageChannel.h"
#include "include/cef_render_handler.h"

namespace tavrel {

// Thread safety: every callback runs on the CEF UI thread (never on the channel's reader thread,
// which must stay free to read the answers the callbacks wait for). Keeps no state between calls
// but what its FrameWriter keeps (see there; its file may be replaced from the reader thread).
//
// Each question is one request to the host named by its prefix and `browserId`; the callback blocks
// until the answer arrives. A failure (the host's error, an answer that does not read, a closed
// channel) is logged and the callback takes its fallback; nothing escapes to CEF.
class RenderHandler : public CefRenderHandler {
 public:
  // `channel` is not owned and must outlive the handler. Maps `bufferFile` (see SharedFrameBuffer);
  // throws the buffer's failure, in which case no handler exists.
  RenderHandler(MessageChannel& channel,
                const std::string& browserId,
                const std::string& bufferFile,
                uint32_t bufferSize);
  ~RenderHandler() override;

  RenderHandler(const RenderHandler&) = delete;
  RenderHandler& operator=(const RenderHandler&) = delete;

  // CefRenderHandler methods (UI thread):
  // "browser_getRootScreenRect_<id>": "null" or x,y,width,height.
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  // "browser_getViewRect_<id>": x,y,width,height; never gives CEF an empty size (0 becomes 1).
  void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  // "browser_getScreenPoint_<id>" with viewX,viewY: "null" or screenX,screenY (decimals truncated,
  // clamped to the int range; not a finite number is a failure).
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser,
                      int viewX,
                      int viewY,
                      int& screenX,
                      int& screenY) override;
  // "browser_getScreenInfo_<id>": "null" or scale,depth,depthPerComponent,monochrome flag,
  // rect x,y,w,h, available rect x,y,w,h.
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  // Copies the frame (at most the buffer's size) into the buffer, then "browser_onPaint_<id>" with
  // width,height and waits for the host's answer, so no two frames overlap. A host subscribed to
  // "dirty" gets only the changed rectangles written (`dirtyRects` as CEF gives them) and named
  // after width,height as ",x,y,w,h" groups. A frame that cannot be written (the host shortened its
  // file, a full disk) is dropped unannounced, with a WARNING at the first of a run.
  void OnPaint(CefRefPtr<CefBrowser> browser,
               PaintElementType type,
               const RectList& dirtyRects,
               const void* buffer,
               int width,
               int height) override;
  void OnAcceleratedPaint(CefRefPtr<CefBrowser> browser,
                          PaintElementType type,
                          const RectList& dirtyRects,
                          const CefAcceleratedPaintInfo& info) override;

  // Reader thread, before the browser is created: whether the host wants changed rectangles only
  // is read from `wanted` at every paint (the host's "dirty" subscription).
  void followDirtySubscription(std::shared_ptr<const std::atomic<bool>> wanted);
  // Reader thread: frames go to the host's new buffer file from the next paint on (whole first).
  // Throws the buffer's failure and keeps the old file then.
  void replaceBufferFile(const std::string& file, uint32_t size);

 private:
  // Sends `prefix` + browserId with `payload` and waits for the body; throws the failure.
  std::string ask(const char* prefix, const std::string& payload);

  MessageChannel* const channel;
  const std::string browserId;
  FrameWriter frames;
  // Set before the browser exists, read on the UI thread; null: whole frames.
  std::shared_ptr<const std::atomic<bool>> dirtyWanted;

  IMPLEMENT_REFCOUNTING(RenderHandler);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_RENDERHANDLER_H_
