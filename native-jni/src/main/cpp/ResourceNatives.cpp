// Requests of the application's schemes answered by Java (tarnwick.cef.jni.ResourceBridge): a
// CEF scheme handler factory per registration, a resource handler per request. Everything here
// runs on the runtime's resource threads, never the UI thread; the first call into Java on such a
// thread attaches it until it ends (the resource threads are the runtime's, and end unannounced).
#include <jni.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"
#include "include/cef_scheme.h"

namespace tavrel {
namespace jni {
namespace {

// The calling thread's environment for a call into Java, null (logged) when it cannot attach.
class JavaCall {
 public:
  JavaCall() {
    try {
      env = JNIHelper::attachUntilThreadEnds();
    } catch (const std::exception& e) {
      LOG(ERROR) << "resource handler: " << e.what();
      env = nullptr;
    }
  }
  JavaCall(const JavaCall&) = delete;
  JavaCall& operator=(const JavaCall&) = delete;

  JNIEnv* env = nullptr;
};

// A global reference, released (attaching if needed) with its last owner.
class GlobalRef {
 public:
  GlobalRef(JNIEnv* env, jobject object) : ref(env->NewGlobalRef(object)) {}
  ~GlobalRef() {
    JavaCall call;
    if (call.env && ref)
      call.env->DeleteGlobalRef(ref);
  }
  GlobalRef(const GlobalRef&) = delete;
  GlobalRef& operator=(const GlobalRef&) = delete;
  jobject get() const { return ref; }

 private:
  jobject ref;
};

jstring newString(JNIEnv* env, const CefString& text) {
  return env->NewString(reinterpret_cast<const jchar*>(text.c_str()),
                        static_cast<jsize>(text.length()));
}

CefString stringOf(JNIEnv* env, jstring text) {
  return CefString(JNIHelper::toUtf16(env, text));
}

// One request. Thread safety: Open, GetResponseHeaders and Read come on one resource thread at a
// time, Open first; Cancel may come on another thread at any moment, even while Open still waits
// for the Java handler. `lock` hands the finished exchange from Open to Cancel whole: Cancel never
// sees an exchange without its methods, and an exchange made after Cancel is closed by Open.
class JavaResourceHandler : public CefResourceHandler {
 public:
  explicit JavaResourceHandler(std::shared_ptr<GlobalRef> bridge) : bridge(std::move(bridge)) {}

  bool Open(CefRefPtr<CefRequest> request, bool& handleRequest, CefRefPtr<CefCallback>) override {
    handleRequest = true;
    JavaCall call;
    JNIEnv* env = call.env;
    if (!env)
      return false;
    ScopedLocalRef<jclass> bridgeClass(env, env->GetObjectClass(bridge->get()));
    jmethodID open =
        JNIHelper::resolveMethod(env, bridgeClass.get(), "open",
                                 "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;[B)"
                                 "Ltarnwick/cef/jni/ResourceBridge$Exchange;");
    if (!open)
      return false;
    CefRequest::HeaderMap headerMap;
    request->GetHeaderMap(headerMap);
    ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    ScopedLocalRef<jobjectArray> headers(
        env,
        env->NewObjectArray(static_cast<jsize>(headerMap.size() * 2), stringClass.get(), nullptr));
    jsize index = 0;
    for (const auto& header : headerMap) {
      ScopedLocalRef<jstring> name(env, newString(env, header.first));
      ScopedLocalRef<jstring> value(env, newString(env, header.second));
      env->SetObjectArrayElement(headers.get(), index++, name.get());
      env->SetObjectArrayElement(headers.get(), index++, value.get());
    }
    std::vector<char> bodyBytes;
    if (CefRefPtr<CefPostData> post = request->GetPostData()) {
      CefPostData::ElementVector elements;
      post->GetElements(elements);
      for (const auto& element : elements) {
        const size_t size = element->GetBytesCount();
        const size_t at = bodyBytes.size();
        bodyBytes.resize(at + size);
        element->GetBytes(size, bodyBytes.data() + at);
      }
    }
    ScopedLocalRef<jbyteArray> body(env, env->NewByteArray(static_cast<jsize>(bodyBytes.size())));
    if (body)
      env->SetByteArrayRegion(body.get(), 0, static_cast<jsize>(bodyBytes.size()),
                              reinterpret_cast<const jbyte*>(bodyBytes.data()));
    ScopedLocalRef<jstring> method(env, newString(env, request->GetMethod()));
    ScopedLocalRef<jstring> url(env, newString(env, request->GetURL()));
    if (JNIHelper::clearPendingException(env, "resource request"))
      return false;
    ScopedLocalRef<jobject> made(env, env->CallObjectMethod(bridge->get(), open, method.get(),
                                                            url.get(), headers.get(), body.get()));
    if (JNIHelper::clearPendingException(env, "ResourceBridge.open") || !made)
      return false;
    ScopedLocalRef<jclass> exchangeClass(env, env->GetObjectClass(made.get()));
    const jmethodID read = JNIHelper::resolveMethod(env, exchangeClass.get(), "read", "([BI)I");
    const jmethodID close = JNIHelper::resolveMethod(env, exchangeClass.get(), "close", "()V");
    if (!read || !close)
      return false;
    readHead(env, exchangeClass.get(), made.get());
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!canceled) {
        exchange = std::make_shared<GlobalRef>(env, made.get());
        readMethod = read;
        closeMethod = close;
        return true;
      }
    }
    // Canceled while the Java handler made the exchange: nobody will read it.
    env->CallVoidMethod(made.get(), close);
    JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.close");
    return false;
  }

  void GetResponseHeaders(CefRefPtr<CefResponse> response,
                          int64_t& responseLength,
                          CefString&) override {
    response->SetStatus(status);
    response->SetStatusText(statusText);
    response->SetMimeType(mimeType);
    CefResponse::HeaderMap map;
    for (size_t i = 0; i + 1 < headers.size(); i += 2)
      map.emplace(headers[i], headers[i + 1]);
    response->SetHeaderMap(map);
    responseLength = length;
  }

  bool Read(void* dataOut,
            int bytesToRead,
            int& bytesRead,
            CefRefPtr<CefResourceReadCallback>) override {
    bytesRead = 0;
    if (!exchange)
      return false;
    JavaCall call;
    JNIEnv* env = call.env;
    if (!env) {
      bytesRead = ERR_FAILED;
      return false;
    }
    ScopedLocalRef<jbyteArray> buffer(env, env->NewByteArray(bytesToRead));
    if (!buffer) {
      JNIHelper::clearPendingException(env, "resource read buffer");
      bytesRead = ERR_FAILED;
      return false;
    }
    const jint n = env->CallIntMethod(exchange->get(), readMethod, buffer.get(), bytesToRead);
    if (JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.read") || n < -1) {
      bytesRead = ERR_FAILED;
      return false;
    }
    if (n <= 0)
      return false;  // the end
    env->GetByteArrayRegion(buffer.get(), 0, n, static_cast<jbyte*>(dataOut));
    bytesRead = n;
    return true;
  }

  void Cancel() override {
    std::shared_ptr<GlobalRef> toClose;
    jmethodID close = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock);
      canceled = true;
      toClose = exchange;
      close = closeMethod;
    }
    if (!toClose)
      return;
    JavaCall call;
    if (call.env) {
      call.env->CallVoidMethod(toClose->get(), close);
      JNIHelper::clearPendingException(call.env, "ResourceBridge.Exchange.close");
    }
  }

 private:
  void readHead(JNIEnv* env, jclass cls, jobject made) {
    jmethodID statusMethod = JNIHelper::resolveMethod(env, cls, "status", "()I");
    jmethodID statusTextMethod =
        JNIHelper::resolveMethod(env, cls, "statusText", "()Ljava/lang/String;");
    jmethodID mimeMethod = JNIHelper::resolveMethod(env, cls, "mimeType", "()Ljava/lang/String;");
    jmethodID headersMethod =
        JNIHelper::resolveMethod(env, cls, "headers", "()[Ljava/lang/String;");
    jmethodID lengthMethod = JNIHelper::resolveMethod(env, cls, "length", "()J");
    if (!statusMethod || !statusTextMethod || !mimeMethod || !headersMethod || !lengthMethod)
      return;
    // Each call is checked before the next: the accessors do not throw, but a VM may.
    status = env->CallIntMethod(made, statusMethod);
    if (JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.status"))
      return;
    ScopedLocalRef<jstring> text(
        env, static_cast<jstring>(env->CallObjectMethod(made, statusTextMethod)));
    if (JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.statusText"))
      return;
    statusText = stringOf(env, text.get());
    ScopedLocalRef<jstring> mime(env,
                                 static_cast<jstring>(env->CallObjectMethod(made, mimeMethod)));
    if (JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.mimeType"))
      return;
    mimeType = stringOf(env, mime.get());
    ScopedLocalRef<jobjectArray> list(
        env, static_cast<jobjectArray>(env->CallObjectMethod(made, headersMethod)));
    if (JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.headers"))
      return;
    const jsize count = list ? env->GetArrayLength(list.get()) : 0;
    for (jsize i = 0; i < count; ++i) {
      ScopedLocalRef<jstring> item(env,
                                   static_cast<jstring>(env->GetObjectArrayElement(list.get(), i)));
      headers.push_back(stringOf(env, item.get()));
    }
    length = env->CallLongMethod(made, lengthMethod);
    JNIHelper::clearPendingException(env, "ResourceBridge.Exchange.length");
  }

  const std::shared_ptr<GlobalRef> bridge;
  std::mutex lock;
  bool canceled = false;  // guarded by `lock`
  // Set under `lock` once, by Open; read without it by Read (Open's thread, after Open).
  std::shared_ptr<GlobalRef> exchange;
  jmethodID readMethod = nullptr;
  jmethodID closeMethod = nullptr;
  int status = 500;
  CefString statusText;
  CefString mimeType;
  std::vector<CefString> headers;
  int64_t length = -1;

  IMPLEMENT_REFCOUNTING(JavaResourceHandler);
};

// Holds the bridge for as long as CEF keeps the registration.
class JavaSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  explicit JavaSchemeHandlerFactory(std::shared_ptr<GlobalRef> bridge)
      : bridge(std::move(bridge)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>,
                                       CefRefPtr<CefFrame>,
                                       const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new JavaResourceHandler(bridge);
  }

 private:
  const std::shared_ptr<GlobalRef> bridge;
  IMPLEMENT_REFCOUNTING(JavaSchemeHandlerFactory);
};

}  // namespace
}  // namespace jni
}  // namespace tavrel

extern "C" {

// private static native boolean registerResourceHandlerNative(String scheme, String domain,
//     ResourceBridge bridge);
JNIEXPORT jboolean JNICALL
Java_tarnwick_cef_jni_JNICef_registerResourceHandlerNative(JNIEnv* env,
                                                           jclass,
                                                           jstring scheme,
                                                           jstring domain,
                                                           jobject bridge) {
  using namespace tavrel;
  auto ref = std::make_shared<jni::GlobalRef>(env, bridge);
  return CefRegisterSchemeHandlerFactory(CefString(JNIHelper::toUtf16(env, scheme)),
                                         CefString(JNIHelper::toUtf16(env, domain)),
                                         new jni::JavaSchemeHandlerFactory(ref))
             ? JNI_TRUE
             : JNI_FALSE;
}

}  // extern "C"
