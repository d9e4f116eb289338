// The JNI render handler: answers CEF's windowless-rendering questions by calling a Java peer and
// hands it every frame in a direct ByteBuffer.
#ifndef TAVREL_NATIVE_JNI_RENDER_HANDLER_H_
#define TAVREL_NATIVE_JNI_RENDER_HANDLER_H_

#include <jni.h>

#include <cstdint>

#include "FrameBuffers.h"
#include "ValueFields.h"
#include "include/cef_render_handler.h"

namespace tavrel {

// The render handler of one browser, called by CEF on its UI thread, one callback at a time; its
// mutable state (field-ID caches, frame buffers) is touched only there, so it needs no lock. The
// global references may be used and released on any thread.
//
// Every call into Java is followed by a check for a pending exception: it is logged (WARNING) and
// cleared, and the callback takes its fallback: view rectangle 0,0,1,1, false for the questions
// that may answer false, and a dropped frame for OnPaint. The same fallbacks cover a thread that
// cannot get a JNI environment and a Java member that could not be resolved.
//
// Nothing is looked up by class name but java.nio.ByteBuffer: the peer's methods come from the
// peer's class and the value classes' fields from the objects the peer returns, so peers and value
// classes of any class loader work.
class RenderHandler : public CefRenderHandler {
 public:
  // Runs inside the createBrowser native with that native's environment. Takes a global reference
  // to `peer` (any object with the peer's five methods); the destructor releases it. A peer that
  // implements tarnwick.cef.jni.ReusedFrameBuffers gets its frames in reused buffers, any other a
  // fresh buffer per frame (see FrameBuffers).
  RenderHandler(JNIEnv* env, jobject peer);
  // Runs on whichever thread drops the last reference, attaching it if needed.
  ~RenderHandler() override;

  RenderHandler(const RenderHandler&) = delete;
  RenderHandler& operator=(const RenderHandler&) = delete;

  // CefRenderHandler methods (UI thread):
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser,
                      int viewX,
                      int viewY,
                      int& screenX,
                      int& screenY) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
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
  // The browser core already draws popups into the frames; these reach the peer's optional
  // onPopupShow(boolean) and onPopupSize(tarnwick.cef.Rectangle), for peers that draw popups
  // themselves (PopupPeerCalls.cpp). A peer without them is not called.
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;

  // Frames dropped for want of a buffer so far. UI thread.
  uint64_t droppedFrames() const { return frames.dropped().count(); }

 private:
  // The calling thread's environment, or null (logged) when the thread cannot be attached.
  JNIEnv* callbackEnv();
  // OnPaint of a peer that takes changed rectangles.
  void paintChanged(JNIEnv* env,
                    PaintElementType type,
                    const RectList& dirtyRects,
                    const void* buffer,
                    int width,
                    int height,
                    int64_t size);
  // Looks up the optional popup methods on the peer's class (constructor).
  void resolvePopupMethods(JNIEnv* env, jclass cls);
  // Reads a tarnwick.cef.Rectangle (non-null); false when its fields could not be resolved.
  bool toCefRect(JNIEnv* env, jobject rectangle, CefRect& rect);

  jobject javaPeer = nullptr;  // global reference

  // Resolved against the peer's own class, so peers of different classes each get the IDs of
  // their own methods.
  jmethodID getRootScreenRectMethod = nullptr;
  jmethodID getViewRectMethod = nullptr;
  jmethodID getScreenInfoMethod = nullptr;
  jmethodID getScreenPointMethod = nullptr;
  jmethodID onPaintMethod = nullptr;
  // A peer that implements tarnwick.cef.jni.DirtyRectangleFrames gets its frames through
  // onPaint(ByteBuffer,int,int,int[]): a kept buffer holding the whole frame and the rectangles
  // that changed since the frame before, as x,y,w,h groups (FrameBuffers::fillChanged).
  const bool dirtyRectangles;
  jmethodID onPaintChangedMethod = nullptr;
  // Optional; the Rectangle class is the one onPopupSize's parameter names (global reference).
  jmethodID onPopupShowMethod = nullptr;
  jmethodID onPopupSizeMethod = nullptr;
  jclass popupRectangleClass = nullptr;
  jmethodID popupRectangleConstructor = nullptr;

  // Fields of tarnwick.cef.Rectangle, ScreenInfo and Point, from the objects returned (UI thread).
  ValueFields rectangleFields;
  ValueFields screenInfoFields;
  ValueFields pointFields;

  FrameBuffers frames;  // UI thread

  IMPLEMENT_REFCOUNTING(RenderHandler);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_RENDER_HANDLER_H_
