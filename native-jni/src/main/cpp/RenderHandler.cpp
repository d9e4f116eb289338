#include "RenderHandler.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"

namespace tavrel {
namespace {

// The view rectangle CEF gets when the peer cannot be asked: never empty.
const CefRect kFallbackViewRect(0, 0, 1, 1);

}  // namespace

RenderHandler::RenderHandler(JNIEnv* env, jobject peer) {
  javaPeer = env->NewGlobalRef(peer);

  ScopedLocalRef<jclass> byteBuffer(env, JNIHelper::resolveClass(env, "java/nio/ByteBuffer"));
  if (byteBuffer) {
    byteBufferClass = static_cast<jclass>(env->NewGlobalRef(byteBuffer.get()));
    allocateDirectMethod =
        env->GetStaticMethodID(byteBufferClass, "allocateDirect", "(I)Ljava/nio/ByteBuffer;");
  }
  if (!allocateDirectMethod) {
    LOG(ERROR) << "allocateDirect method not found";
    env->ExceptionClear();
  }

  ScopedLocalRef<jclass> rectangle(env, JNIHelper::resolveClass(env, "tarnwick/cef/Rectangle"));
  if (rectangle) {
    rectXField = JNIHelper::resolveField(env, rectangle.get(), "x", "I");
    rectYField = JNIHelper::resolveField(env, rectangle.get(), "y", "I");
    rectWidthField = JNIHelper::resolveField(env, rectangle.get(), "width", "I");
    rectHeightField = JNIHelper::resolveField(env, rectangle.get(), "height", "I");
  }

  ScopedLocalRef<jclass> screenInfo(env, JNIHelper::resolveClass(env, "tarnwick/cef/ScreenInfo"));
  if (screenInfo) {
    jclass cls = screenInfo.get();
    screenScaleField = JNIHelper::resolveField(env, cls, "deviceScaleFactor", "F");
    screenDepthField = JNIHelper::resolveField(env, cls, "colorDepth", "I");
    screenDepthPerComponentField = JNIHelper::resolveField(env, cls, "colorDepthPerComponent", "I");
    screenMonochromeField = JNIHelper::resolveField(env, cls, "isMonochrome", "Z");
    screenRectField = JNIHelper::resolveField(env, cls, "rect", "Ltarnwick/cef/Rectangle;");
    screenAvailableRectField =
        JNIHelper::resolveField(env, cls, "availableRect", "Ltarnwick/cef/Rectangle;");
  }

  ScopedLocalRef<jclass> point(env, JNIHelper::resolveClass(env, "tarnwick/cef/Point"));
  if (point) {
    pointXField = JNIHelper::resolveField(env, point.get(), "x", "I");
    pointYField = JNIHelper::resolveField(env, point.get(), "y", "I");
  }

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
}

RenderHandler::~RenderHandler() {
  VLOG(1) << "destroying RenderHandler";
  JNIEnv* env = callbackEnv();
  if (!env) {
    LOG(WARNING) << "RenderHandler: no JNI environment, Java references not released";
    return;
  }
  if (javaPeer)
    env->DeleteGlobalRef(javaPeer);
  if (byteBufferClass)
    env->DeleteGlobalRef(byteBufferClass);
}

JNIEnv* RenderHandler::callbackEnv() {
  try {
    return JNIHelper::getEnv(true);
  } catch (const std::exception& e) {
    LOG(ERROR) << "RenderHandler: " << e.what();
    return nullptr;
  }
}

bool RenderHandler::toCefRect(JNIEnv* env, jobject rectangle, CefRect& rect) const {
  if (!rectXField || !rectYField || !rectWidthField || !rectHeightField)
    return false;
  rect = CefRect(env->GetIntField(rectangle, rectXField), env->GetIntField(rectangle, rectYField),
                 env->GetIntField(rectangle, rectWidthField),
                 env->GetIntField(rectangle, rectHeightField));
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
  CefRect answer;
  if (!toCefRect(env, result.get(), answer))
    return false;
  rect = answer;
  return true;
}

void RenderHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  LOG(INFO) << "GetViewRect";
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
  if (!env || !getScreenPointMethod || !pointXField || !pointYField)
    return false;
  ScopedLocalRef<jobject> point(
      env, env->CallObjectMethod(javaPeer, getScreenPointMethod, static_cast<jint>(viewX),
                                 static_cast<jint>(viewY)));
  if (JNIHelper::clearPendingException(env, "getScreenPoint") || !point)
    return false;
  screenX = env->GetIntField(point.get(), pointXField);
  screenY = env->GetIntField(point.get(), pointYField);
  return true;
}

bool RenderHandler::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  LOG(INFO) << "GetScreenInfo";
  JNIEnv* env = callbackEnv();
  if (!env || !getScreenInfoMethod || !screenScaleField || !screenDepthField ||
      !screenDepthPerComponentField || !screenMonochromeField || !screenRectField ||
      !screenAvailableRectField)
    return false;
  ScopedLocalRef<jobject> info(env, env->CallObjectMethod(javaPeer, getScreenInfoMethod));
  if (JNIHelper::clearPendingException(env, "getScreenInfo") || !info)
    return false;
  ScopedLocalRef<jobject> rectObject(env, env->GetObjectField(info.get(), screenRectField));
  ScopedLocalRef<jobject> availableObject(
      env, env->GetObjectField(info.get(), screenAvailableRectField));
  if (!rectObject || !availableObject) {
    LOG(WARNING) << "getScreenInfo returned a ScreenInfo without rect or availableRect";
    return false;
  }
  CefRect rect;
  CefRect availableRect;
  if (!toCefRect(env, rectObject.get(), rect) ||
      !toCefRect(env, availableObject.get(), availableRect))
    return false;
  screen_info = CefScreenInfo(env->GetFloatField(info.get(), screenScaleField),
                              env->GetIntField(info.get(), screenDepthField),
                              env->GetIntField(info.get(), screenDepthPerComponentField),
                              env->GetBooleanField(info.get(), screenMonochromeField) == JNI_TRUE,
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
  if (!env || !onPaintMethod || !allocateDirectMethod || !buffer)
    return;
  // A direct buffer holds at most INT_MAX bytes; computed wide so a huge frame cannot wrap.
  const int64_t size = static_cast<int64_t>(width) * height * 4;
  if (width < 0 || height < 0 || size > INT_MAX) {
    LOG(WARNING) << "OnPaint: frame of " << width << "x" << height << " dropped";
    return;
  }
  // A fresh buffer per frame: Java owns it once onPaint has it.
  ScopedLocalRef<jobject> pixels(
      env,
      env->CallStaticObjectMethod(byteBufferClass, allocateDirectMethod, static_cast<jint>(size)));
  if (JNIHelper::clearPendingException(env, "ByteBuffer.allocateDirect") || !pixels) {
    LOG(WARNING) << "OnPaint: no buffer for a frame of " << width << "x" << height
                 << ", frame dropped";
    return;
  }
  void* storage = env->GetDirectBufferAddress(pixels.get());
  if (!storage && size > 0) {
    LOG(WARNING) << "OnPaint: direct buffer has no address, frame dropped";
    return;
  }
  if (size > 0)
    std::memcpy(storage, buffer, static_cast<size_t>(size));
  env->CallVoidMethod(javaPeer, onPaintMethod, pixels.get(), static_cast<jint>(width),
                      static_cast<jint>(height));
  JNIHelper::clearPendingException(env, "onPaint");
}

void RenderHandler::OnAcceleratedPaint(CefRefPtr<CefBrowser> browser,
                                       PaintElementType type,
                                       const RectList& dirtyRects,
                                       const CefAcceleratedPaintInfo& info) {
  VLOG(1) << "OnAcceleratedPaint";
  LOG(WARNING) << "OnAcceleratedPaint not implemented!";
}

}  // namespace tavrel
