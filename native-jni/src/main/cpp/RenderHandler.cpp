/*
 * Bridges CEF's windowless-rendering callbacks to a Java peer. Each question (root rectangle, view
 * rectangle, screen point, screen info) calls a peer method resolved once in the constructor and
 * reads the returned value object through field IDs cached in ValueFields. OnPaint copies each
 * frame into a direct ByteBuffer taken from FrameBuffers and hands it to the peer. Any failure (no
 * JNI environment, an unresolved member, a Java exception, a null result) ends in the callback's
 * fallback rather than a partial answer. The destructor releases the global references and caches
 * on whichever thread it runs.
 */
#include "RenderHandler.h"

#include <climits>
#include <cstdint>
#include <exception>
#include <vector>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"

namespace tavrel {
namespace {

// The view rectangle CEF gets when the peer cannot be asked: never empty.
const CefRect kFallbackViewRect(0, 0, 1, 1);

// Indexes into the IDs of each value class, in the order the constructor gives the fields.
enum RectangleField { kRectX, kRectY, kRectWidth, kRectHeight };
enum ScreenInfoField { kScale, kDepth, kDepthPerComponent, kMonochrome, kScreenRect, kAvailableRect };
enum PointField { kPointX, kPointY };

}  // namespace

// The frames flag ORs both wishes, so a peer that asks only for dirty rectangles still gets reused
// buffers.
RenderHandler::RenderHandler(JNIEnv* env, jobject peer)
    : dirtyRectangles(wantsDirtyRectangles(env, peer)),
      rectangleFields({{"x", "I"}, {"y", "I"}, {"width", "I"}, {"height", "I"}}),
      screenInfoFields({{"deviceScaleFactor", "F"},
                        {"colorDepth", "I"},
                        {"colorDepthPerComponent", "I"},
                        {"isMonochrome", "Z"},
                        {"rect", "Ltarnwick/cef/Rectangle;"},
                        {"availableRect", "Ltarnwick/cef/Rectangle;"}}),
      pointFields({{"x", "I"}, {"y", "I"}}),
      frames(env, wantsReusedBuffers(env, peer) || dirtyRectangles) {
  // The global reference is taken before the null check, so a null peer leaves every method ID
  // null and each callback then takes its fallback.
  javaPeer = env->NewGlobalRef(peer);
  if (!peer) {
    LOG(ERROR) << "render handler peer is null";
    return;
  }
  ScopedLocalRef<jclass> peerClass(env, env->GetObjectClass(peer));
  jclass cls = peerClass.get();
  getRootScreenRectMethod =
      JNIHelper::resolveMethod(env, cls, "getRootScreenRect", "()Ltarnwick/cef/Rectangle;");
  getViewRectMethod =
      JNIHelper::resolveMethod(env, cls, "getViewRect", "()Ltarnwick/cef/Rectangle;");
  getScreenInfoMethod =
      JNIHelper::resolveMethod(env, cls, "getScreenInfo", "()Ltarnwick/cef/ScreenInfo;");
  getScreenPointMethod =
      JNIHelper::resolveMethod(env, cls, "getScreenPoint", "(II)Ltarnwick/cef/Point;");
  onPaintMethod = JNIHelper::resolveMethod(env, cls, "onPaint", "(Ljava/nio/ByteBuffer;II)V");
  // This is resolved only for dirty-rectangle peers; if it stays null, OnPaint sends such a peer
  // plain three-argument frames.
  if (dirtyRectangles) {
    onPaintChangedMethod =
        JNIHelper::resolveMethod(env, cls, "onPaint", "(Ljava/nio/ByteBuffer;II[I)V");
  }
  resolvePopupMethods(env, cls);
}

RenderHandler::~RenderHandler() {
  VLOG(1) << "destroying RenderHandler";
  JNIEnv* env = callbackEnv();
  // With no environment, the references and caches stay as they are, and the log line is the only
  // trace.
  if (!env) {
    LOG(WARNING) << "RenderHandler: no JNI environment, Java references not released";
    return;
  }
  if (javaPeer)
    env->DeleteGlobalRef(javaPeer);
  if (popupRectangleClass)
    env->DeleteGlobalRef(popupRectangleClass);
  rectangleFields.release(env);
  screenInfoFields.release(env);
  pointFields.release(env);
  frames.release(env);
}

// Passing true lets getEnv attach the calling thread; any exception it throws becomes a logged
// null, so no C++ exception escapes into CEF.
JNIEnv* RenderHandler::callbackEnv() {
  try {
    return JNIHelper::getEnv(true);
  } catch (const std::exception& e) {
    LOG(ERROR) << "RenderHandler: " << e.what();
    return nullptr;
  }
}

bool RenderHandler::toCefRect(JNIEnv* env, jobject rectangle, CefRect& rect) {
  // The IDs come from the object's own class, and the indexes follow RectangleField, which must
  // keep the order of rectangleFields' list in the constructor.
  const jfieldID* ids = rectangleFields.of(env, rectangle);
  if (!ids)
    return false;
  rect = CefRect(env->GetIntField(rectangle, ids[kRectX]), env->GetIntField(rectangle, ids[kRectY]),
                 env->GetIntField(rectangle, ids[kRectWidth]),
                 env->GetIntField(rectangle, ids[kRectHeight]));
  return true;
}

bool RenderHandler::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  LOG(INFO) << "GetRootScreenRect";
  JNIEnv* env = callbackEnv();
  if (!env || !getRootScreenRectMethod)
    return false;
  ScopedLocalRef<jobject> result(env, env->CallObjectMethod(javaPeer, getRootScreenRectMethod));
  if (JNIHelper::clearPendingException(env, "getRootScreenRect") || !result)
    return false;
  // Reading into a temporary leaves `rect` untouched unless every field was read.
  CefRect answer;
  if (!toCefRect(env, result.get(), answer))
    return false;
  rect = answer;
  return true;
}

void RenderHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  LOG(INFO) << "GetViewRect";
  // This is set first so that every early return below leaves CEF a non-empty 0,0,1,1.
  rect = kFallbackViewRect;
  JNIEnv* env = callbackEnv();
  if (!env || !getViewRectMethod)
    return;
  ScopedLocalRef<jobject> result(env, env->CallObjectMethod(javaPeer, getViewRectMethod));
  if (JNIHelper::clearPendingException(env, "getViewRect"))
    return;
  if (!result) {
    LOG(WARNING) << "getViewRect returned null, using 0,0,1,1";
    return;
  }
  CefRect answer;
  if (!toCefRect(env, result.get(), answer))
    return;
  // Both sides grow by one even when only one is zero: 800x0 becomes 801x1.
  if (answer.width == 0 || answer.height == 0) {
    LOG(WARNING) << "zero-sized view rect, enlarging to avoid crash of renderer";
    answer.width += 1;
    answer.height += 1;
  }
  rect = answer;
}

bool RenderHandler::GetScreenPoint(CefRefPtr<CefBrowser> browser,
                                   int viewX,
                                   int viewY,
                                   int& screenX,
                                   int& screenY) {
  JNIEnv* env = callbackEnv();
  if (!env || !getScreenPointMethod)
    return false;
  ScopedLocalRef<jobject> point(
      env, env->CallObjectMethod(javaPeer, getScreenPointMethod, static_cast<jint>(viewX),
                                 static_cast<jint>(viewY)));
  if (JNIHelper::clearPendingException(env, "getScreenPoint") || !point)
    return false;
  const jfieldID* ids = pointFields.of(env, point.get());
  if (!ids)
    return false;
  screenX = env->GetIntField(point.get(), ids[kPointX]);
  screenY = env->GetIntField(point.get(), ids[kPointY]);
  return true;
}

bool RenderHandler::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  LOG(INFO) << "GetScreenInfo";
  JNIEnv* env = callbackEnv();
  if (!env || !getScreenInfoMethod)
    return false;
  ScopedLocalRef<jobject> info(env, env->CallObjectMethod(javaPeer, getScreenInfoMethod));
  if (JNIHelper::clearPendingException(env, "getScreenInfo") || !info)
    return false;
  const jfieldID* ids = screenInfoFields.of(env, info.get());
  if (!ids)
    return false;
  // Both nested rectangles are read and checked before anything is written, so a failed read
  // leaves screen_info as CEF passed it.
  ScopedLocalRef<jobject> rectObject(env, env->GetObjectField(info.get(), ids[kScreenRect]));
  ScopedLocalRef<jobject> availableObject(env,
                                          env->GetObjectField(info.get(), ids[kAvailableRect]));
  if (!rectObject || !availableObject) {
    LOG(WARNING) << "getScreenInfo returned a ScreenInfo without rect or availableRect";
    return false;
  }
  CefRect rect;
  CefRect availableRect;
  if (!toCefRect(env, rectObject.get(), rect) ||
      !toCefRect(env, availableObject.get(), availableRect))
    return false;
  // The arguments follow ScreenInfoField's order; isMonochrome counts as true only for JNI_TRUE.
  screen_info = CefScreenInfo(env->GetFloatField(info.get(), ids[kScale]),
                              env->GetIntField(info.get(), ids[kDepth]),
                              env->GetIntField(info.get(), ids[kDepthPerComponent]),
                              env->GetBooleanField(info.get(), ids[kMonochrome]) == JNI_TRUE,
                              rect, availableRect);
  return true;
}

void RenderHandler::OnPaint(CefRefPtr<CefBrowser> browser,
                            PaintElementType type,
                            const RectList& dirtyRects,
                            const void* buffer,
                            int width,
                            int height) {
  VLOG(1) << "OnPaint";
  JNIEnv* env = callbackEnv();
  if (!env || !onPaintMethod || !buffer)
    return;
  // A direct buffer holds at most INT_MAX bytes; computed wide so a huge frame cannot wrap.
  const int64_t size = static_cast<int64_t>(width) * height * 4;
  // For example, 30000x30000 gives 3,600,000,000 bytes, which is above INT_MAX (2,147,483,647), so
  // the frame is dropped; a negative side is dropped as well.
  if (width < 0 || height < 0 || size > INT_MAX) {
    LOG(WARNING) << "OnPaint: frame of " << width << "x" << height << " dropped";
    return;
  }
  // If onPaintChanged could not be resolved, a dirty-rectangle peer falls through to the plain
  // path below.
  if (dirtyRectangles && onPaintChangedMethod) {
    paintChanged(env, type, dirtyRects, buffer, width, height, size);
    return;
  }
  FrameBuffers::Lease lease;
  ScopedLocalRef<jobject> pixels(env, frames.fill(env, buffer, width, height, size, lease));
  if (!pixels)
    return;
  env->CallVoidMethod(javaPeer, onPaintMethod, pixels.get(), static_cast<jint>(width),
                      static_cast<jint>(height));
  // The lease is returned once the peer's onPaint has come back and before its exception is
  // cleared, so this runs whether or not the peer threw.
  frames.finished(lease);
  JNIHelper::clearPendingException(env, "onPaint");
}

void RenderHandler::paintChanged(JNIEnv* env,
                                 PaintElementType type,
                                 const RectList& dirtyRects,
                                 const void* buffer,
                                 int width,
                                 int height,
                                 int64_t size) {
  FrameBuffers::Lease lease;
  // fillChanged fills this with x,y,w,h groups; the bool it gets tells it whether the frame is the
  // view rather than a popup.
  std::vector<jint> rects;
  ScopedLocalRef<jobject> pixels(env, frames.fillChanged(env, buffer, width, height, size,
                                                         type == PET_VIEW, dirtyRects, rects,
                                                         lease));
  if (!pixels)
    return;
  ScopedLocalRef<jintArray> groups(env, env->NewIntArray(static_cast<jsize>(rects.size())));
  // When the array cannot be made, the lease is still returned and frames is told this frame did
  // not reach the peer; then the pending exception is cleared.
  if (!groups) {
    frames.finished(lease);
    frames.frameNotTaken();
    JNIHelper::clearPendingException(env, "onPaint");
    return;
  }
  env->SetIntArrayRegion(groups.get(), 0, static_cast<jsize>(rects.size()), rects.data());
  env->CallVoidMethod(javaPeer, onPaintChangedMethod, pixels.get(), static_cast<jint>(width),
                      static_cast<jint>(height), groups.get());
  frames.finished(lease);
  // The check comes before clearPendingException, which would otherwise erase the sign that the
  // call failed.
  if (env->ExceptionCheck())
    frames.frameNotTaken();  // the peer may not have taken what changed
  JNIHelper::clearPendingException(env, "onPaint");
}

void RenderHandler::OnAcceleratedPaint(CefRefPtr<CefBrowser> browser,
                                       PaintElementType type,
                                       const RectList& dirtyRects,
                                       const CefAcceleratedPaintInfo& info) {
  VLOG(1) << "OnAcceleratedPaint";
  // This logs a warning on every call, and no frame reaches the peer by this path.
  LOG(WARNING) << "OnAcceleratedPaint not implemented!";
}

}  // namespace tavrel
