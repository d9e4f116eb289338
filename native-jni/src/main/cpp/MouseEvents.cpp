// JavaPageEvents' mouse events (PageEvents.h): tooltips, status text and context menus, handed to
// the peer's optional methods.
#include <vector>

#include "JNIHelper.h"
#include "PageEvents.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {
namespace jni {

namespace {

// Shape: long questionId, five ints (x, y, typeFlags, mediaType, editFlags), boolean editable, six
// strings, then parallel int[] ids, String[] labels and boolean[] enabled, returning boolean.
constexpr char kContextMenuSignature[] =
    "(JIIIIIZLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
    "Ljava/lang/String;Ljava/lang/String;[I[Ljava/lang/String;[Z)Z";

// Unlike JNIHelper::resolveMethod this logs nothing, because a peer leaving a method out is the
// normal way not to ask for that event.
jmethodID optionalMouseMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  jmethodID method = env->GetMethodID(cls, name, signature);
  if (!method)
    env->ExceptionClear();  // the NoSuchMethodError of an absent method
  return method;
}

// The CefString's characters go to Java as UTF-16 units with their count. On allocation failure
// NewString returns null with an error pending, which the callers check.
jstring utf16String(JNIEnv* env, const CefString& text) {
  return env->NewString(reinterpret_cast<const jchar*>(text.c_str()),
                        static_cast<jsize>(text.length()));
}

}  // namespace

// Each of the three methods is looked up on its own. The result is true when the peer has at least
// one of them.
bool JavaPageEvents::findMouseMethods(JNIEnv* env, jclass cls) {
  onTooltipMethod = optionalMouseMethod(env, cls, "onTooltip", "(Ljava/lang/String;)V");
  onStatusMessageMethod = optionalMouseMethod(env, cls, "onStatusMessage", "(Ljava/lang/String;)V");
  onContextMenuMethod = optionalMouseMethod(env, cls, "onContextMenu", kContextMenuSignature);
  return onTooltipMethod || onStatusMessageMethod || onContextMenuMethod;
}

void JavaPageEvents::onTooltip(const CefString& text) {
  callWithText(onTooltipMethod, text, "onTooltip");
}

void JavaPageEvents::onStatusMessage(const CefString& value) {
  callWithText(onStatusMessageMethod, value, "onStatusMessage");
}

// Returns true only when the peer's method returns true. An absent method, no environment, any
// failed allocation or an exception thrown by the peer all count as not taken.
bool JavaPageEvents::onContextMenu(uint64_t questionId, const ContextMenu& menu) {
  if (!onContextMenuMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  const jsize count = static_cast<jsize>(menu.items.size());
  ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass) {
    JNIHelper::clearPendingException(env, "onContextMenu");
    return false;
  }
  ScopedLocalRef<jintArray> ids(env, env->NewIntArray(count));
  ScopedLocalRef<jobjectArray> labels(env, env->NewObjectArray(count, stringClass.get(), nullptr));
  ScopedLocalRef<jbooleanArray> enabled(env, env->NewBooleanArray(count));
  if (!ids || !labels || !enabled) {
    JNIHelper::clearPendingException(env, "onContextMenu");  // out of memory
    return false;
  }
  std::vector<jint> idValues;
  std::vector<jboolean> enabledValues;
  // Index i of ids, labels and enabled describes the same item. The label's local reference lives
  // only for its iteration.
  for (jsize i = 0; i < count; ++i) {
    const ContextMenuItem& item = menu.items[static_cast<size_t>(i)];
    idValues.push_back(item.commandId);
    enabledValues.push_back(item.enabled ? JNI_TRUE : JNI_FALSE);
    ScopedLocalRef<jstring> label(env, utf16String(env, item.label));
    if (!label) {
      JNIHelper::clearPendingException(env, "onContextMenu");
      return false;
    }
    env->SetObjectArrayElement(labels.get(), i, label.get());
  }
  // An empty menu still reaches the peer, with zero-length arrays.
  if (count > 0) {
    env->SetIntArrayRegion(ids.get(), 0, count, idValues.data());
    env->SetBooleanArrayRegion(enabled.get(), 0, count, enabledValues.data());
  }
  ScopedLocalRef<jstring> linkUrl(env, utf16String(env, menu.linkUrl));
  ScopedLocalRef<jstring> sourceUrl(env, utf16String(env, menu.sourceUrl));
  ScopedLocalRef<jstring> pageUrl(env, utf16String(env, menu.pageUrl));
  ScopedLocalRef<jstring> frameUrl(env, utf16String(env, menu.frameUrl));
  ScopedLocalRef<jstring> titleText(env, utf16String(env, menu.titleText));
  ScopedLocalRef<jstring> selectionText(env, utf16String(env, menu.selectionText));
  if (!linkUrl || !sourceUrl || !pageUrl || !frameUrl || !titleText || !selectionText) {
    JNIHelper::clearPendingException(env, "onContextMenu");
    return false;
  }
  // questionId is reinterpreted as a jlong, so an id at or above 2^63 arrives negative in Java,
  // and Java must hand back the same bits.
  const jboolean taken = env->CallBooleanMethod(
      javaPeer, onContextMenuMethod, static_cast<jlong>(questionId), static_cast<jint>(menu.x),
      static_cast<jint>(menu.y), static_cast<jint>(menu.typeFlags),
      static_cast<jint>(menu.mediaType), static_cast<jint>(menu.editFlags),
      menu.editable ? JNI_TRUE : JNI_FALSE, linkUrl.get(), sourceUrl.get(), pageUrl.get(),
      frameUrl.get(), titleText.get(), selectionText.get(), ids.get(), labels.get(), enabled.get());
  // An exception thrown by the peer is logged and cleared, and the menu is treated as not taken.
  if (env->ExceptionCheck()) {
    JNIHelper::clearPendingException(env, "onContextMenu");
    return false;
  }
  return taken == JNI_TRUE;
}

}  // namespace jni
}  // namespace tavrel
