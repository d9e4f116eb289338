// Natives of tarnwick.cef.jni.JNIBrowser that control a browser as a whole: DevTools access,
// zoom and finding text (whose results are page events, PageEvents.cpp). The calls run on the calling Java
// thread; results and events come on the CEF UI thread (the Java thread that pumps) and go to a
// tarnwick.cef.jni.DevToolsReceiver:
//   void onDevToolsResult(boolean success, byte[] json)
//   void onDevToolsEvent(String method, byte[] paramsJson)
// JSON crosses as UTF-8 bytes, whole, so texts of many megabytes need no modified UTF-8 and no
// second copy as a Java string here.
#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

using tavrel::BrowserClient;
using tavrel::ScopedLocalRef;
using tavrel::jni::withBrowserClient;

namespace {

// A global reference to the receiver, released on whichever thread drops the last copy.
class Receiver {
 public:
  Receiver(JNIEnv* env, jobject receiver) : object(env->NewGlobalRef(receiver)) {
    ScopedLocalRef<jclass> cls(env, env->GetObjectClass(receiver));
    onResult = tavrel::JNIHelper::resolveMethod(env, cls.get(), "onDevToolsResult", "(Z[B)V");
    onEvent = tavrel::JNIHelper::resolveMethod(env, cls.get(), "onDevToolsEvent",
                                               "(Ljava/lang/String;[B)V");
  }
  ~Receiver() {
    if (JNIEnv* env = tavrel::JNIHelper::getEnv(true))
      env->DeleteGlobalRef(object);
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  void result(bool success, const std::string& json) const {
    JNIEnv* env = tavrel::JNIHelper::getEnv(true);
    if (!env || !onResult)
      return;
    ScopedLocalRef<jbyteArray> bytes(env, bytesOf(env, json));
    if (!bytes)
      return;
    env->CallVoidMethod(object, onResult, success ? JNI_TRUE : JNI_FALSE, bytes.get());
    tavrel::JNIHelper::clearPendingException(env, "onDevToolsResult");
  }

  void event(const std::string& method, const std::string& params) const {
    JNIEnv* env = tavrel::JNIHelper::getEnv(true);
    if (!env || !onEvent)
      return;
    ScopedLocalRef<jstring> name(env, env->NewStringUTF(method.c_str()));
    ScopedLocalRef<jbyteArray> bytes(env, bytesOf(env, params));
    if (!name || !bytes) {
      tavrel::JNIHelper::clearPendingException(env, "onDevToolsEvent");
      return;
    }
    env->CallVoidMethod(object, onEvent, name.get(), bytes.get());
    tavrel::JNIHelper::clearPendingException(env, "onDevToolsEvent");
  }

 private:
  // Null (with the OutOfMemoryError cleared and logged) when the VM has no room for it.
  static jbyteArray bytesOf(JNIEnv* env, const std::string& text) {
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(text.size()));
    if (!bytes) {
      tavrel::JNIHelper::clearPendingException(env, "DevTools JSON to Java");
      return nullptr;
    }
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()),
                            reinterpret_cast<const jbyte*>(text.data()));
    return bytes;
  }

  const jobject object;
  jmethodID onResult = nullptr;
  jmethodID onEvent = nullptr;
};

std::string stringOf(JNIEnv* env, jbyteArray bytes) {
  if (!bytes)
    return std::string();
  const jsize length = env->GetArrayLength(bytes);
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0)
    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(&text[0]));
  return text;
}

void throwIllegalArgument(JNIEnv* env, const char* message) {
  if (jclass cls = tavrel::JNIHelper::resolveClass(env, "java/lang/IllegalArgumentException")) {
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
  }
}

}  // namespace

extern "C" {

// private native int executeDevToolsMethod(String method, byte[] paramsJson,
//     DevToolsReceiver receiver);
// The message id; 0 without a live browser. Bad arguments throw IllegalArgumentException.
JNIEXPORT jint JNICALL Java_tarnwick_cef_jni_JNIBrowser_executeDevToolsMethod(
    JNIEnv* env, jobject self, jstring method, jbyteArray params, jobject receiver) {
  if (!method || !receiver) {
    throwIllegalArgument(env, "method and receiver must not be null");
    return 0;
  }
  const std::string name = CefString(tavrel::JNIHelper::toUtf16(env, method)).ToString();
  const std::string json = stringOf(env, params);
  auto target = std::make_shared<Receiver>(env, receiver);
  jint id = 0;
  std::string refused;
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    try {
      id = client->executeDevToolsMethod(
          name, json,
          [target](bool success, const std::string& result) { target->result(success, result); });
    } catch (const std::invalid_argument& e) {
      refused = e.what();
    }
  });
  if (!refused.empty())
    throwIllegalArgument(env, refused.c_str());
  return id;
}

// private native void setDevToolsEventReceiver(DevToolsReceiver receiver);  (null: none)
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_setDevToolsEventReceiver(JNIEnv* env,
                                                                                 jobject self,
                                                                                 jobject receiver) {
  std::shared_ptr<Receiver> target =
      receiver ? std::make_shared<Receiver>(env, receiver) : nullptr;
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    if (!target) {
      client->setDevToolsEventHandler(nullptr);
      return;
    }
    client->setDevToolsEventHandler(
        [target](const std::string& method, const std::string& params) {
          target->event(method, params);
        });
  });
}

// private native void setZoomLevel(double level);
// A level the core refuses (not finite, outside its bounds) throws IllegalArgumentException.
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_setZoomLevel(JNIEnv* env, jobject self,
                                                                     jdouble level) {
  std::string refused;
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    try {
      client->setZoomLevel(level);
    } catch (const std::invalid_argument& e) {
      refused = e.what();
    }
  });
  if (!refused.empty())
    throwIllegalArgument(env, refused.c_str());
}

// private native void find(String text, boolean forward, boolean matchCase, boolean findNext);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_find(JNIEnv* env, jobject self, jstring text,
                                                             jboolean forward, jboolean matchCase,
                                                             jboolean findNext) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->find(CefString(tavrel::JNIHelper::toUtf16(env, text)), forward == JNI_TRUE,
                 matchCase == JNI_TRUE, findNext == JNI_TRUE);
  });
}

// private native void stopFinding(boolean clearSelection);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNIBrowser_stopFinding(JNIEnv* env, jobject self,
                                                                    jboolean clearSelection) {
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    client->stopFinding(clearSelection == JNI_TRUE);
  });
}

}  // extern "C"
