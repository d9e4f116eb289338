// The JNI render handler: answers CEF's windowless-rendering questions by calling a Java peer and
// hands it every frame as a fresh direct ByteBuffer.
#ifndef TAVREL_NATIVE_JNI_RENDER_HANDLER_H_
#define TAVREL_NATIVE_JNI_RENDER_HANDLER_H_

#include <jni.h>

#include "include/cef_render_handler.h"

namespace tavrel {

// The render handler of one browser, called by CEF on its UI thread, one callback at a time. All
// state is fixed by the constructor, so it needs no lock. The global references may be used and
// released on any thread.
//
// Every call into Java is followed by a check for a pending exception: it is logged (WARNING) and
// cleared, and the callback takes its fallback: view rectangle 0,0,1,1, false for the questions
// that may answer false, and a dropped frame for OnPaint. The same fallbacks cover a thread that
// cannot get a JNI environment and a Java member that could not be resolved.
class RenderHandler : public CefRenderHandler {
 public:
  // Runs inside the createBrowser native: `env` is that native's environment, so the by-name
  // lookups resolve through the class loader of JNIBrowser. Takes a global reference to `peer` (any
  // object with the peer's five methods); the destructor releases it.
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

 private:
  // The calling thread's environment, or null (logged) when the thread cannot be attached.
  JNIEnv* callbackEnv();
  // Reads a tarnwick.cef.Rectangle; false when its fields could not be resolved.
  bool toCefRect(JNIEnv* env, jobject rectangle, CefRect& rect) const;

  jobject javaPeer = nullptr;        // global reference
  jclass byteBufferClass = nullptr;  // global reference to java.nio.ByteBuffer
  jmethodID allocateDirectMethod = nullptr;
  jfieldID rectXField = nullptr;
  jfieldID rectYField = nullptr;
  jfieldID rectWidthField = nullptr;
  jfieldID rectHeightField = nullptr;

  // Resolved against the peer's own class, so peers of different classes each get the IDs of
  // their own methods.
  jmethodID getRootScreenRectMethod = nullptr;
  jmethodID getViewRectMethod = nullptr;
  jmethodID getScreenInfoMethod = nullptr;
  jmethodID getScreenPointMethod = nullptr;
  jmethodID onPaintMethod = nullptr;

  // tarnwick.cef.ScreenInfo and tarnwick.cef.Point (final classes, looked up by name).
  jfieldID screenScaleField = nullptr;
  jfieldID screenDepthField = nullptr;
  jfieldID screenDepthPerComponentField = nullptr;
  jfieldID screenMonochromeField = nullptr;
  jfieldID screenRectField = nullptr;
  jfieldID screenAvailableRectField = nullptr;
  jfieldID pointXField = nullptr;
  jfieldID pointYField = nullptr;

  IMPLEMENT_REFCOUNTING(RenderHandler);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_RENDER_HANDLER_H_
