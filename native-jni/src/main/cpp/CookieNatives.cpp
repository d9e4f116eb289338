// Natives of tarnwick.cef.jni.JNICookies: the runtime's cookies (CookieAccess). Calls run on the
// calling Java thread; answers come on the CEF UI thread (the Java thread that pumps) to a
// tarnwick.cef.jni.CookieReceiver:
//   void onCookiesDone(boolean ok, int count, String[] texts, long[] numbers)
// texts holds name, value, domain and path of each visited cookie; numbers secure, httpOnly,
// creation, lastAccess, hasExpires, expires, sameSite and priority; count is the cookies visited
// or deleted. Cookie texts cross as UTF-16, never through a log.
#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CookieAccess.h"
#include "JNIHelper.h"
#include "NativeArguments.h"
#include "ScopedLocalRef.h"
#include "include/internal/cef_string.h"

using tavrel::CookieAccess;
using tavrel::CookieValues;
using tavrel::ScopedLocalRef;
using tavrel::jni::throwIllegalArgument;
using tavrel::jni::utf8Of;

namespace {

constexpr int kNumbersPerCookie = 8;

class CookieReceiver {
 public:
  CookieReceiver(JNIEnv* env, jobject receiver) : object(env->NewGlobalRef(receiver)) {
    ScopedLocalRef<jclass> cls(env, env->GetObjectClass(receiver));
    onDone = tavrel::JNIHelper::resolveMethod(env, cls.get(), "onCookiesDone",
                                              "(ZI[Ljava/lang/String;[J)V");
  }
  ~CookieReceiver() {
    if (JNIEnv* env = tavrel::JNIHelper::getEnv(true))
      env->DeleteGlobalRef(object);
  }
  CookieReceiver(const CookieReceiver&) = delete;
  CookieReceiver& operator=(const CookieReceiver&) = delete;

  void done(bool ok, int count, const std::vector<CookieValues>& cookies) const {
    JNIEnv* env = tavrel::JNIHelper::getEnv(true);
    if (!env || !onDone)
      return;
    ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    ScopedLocalRef<jobjectArray> texts(
        env, env->NewObjectArray(static_cast<jsize>(cookies.size() * 4), stringClass.get(), nullptr));
    ScopedLocalRef<jlongArray> numbers(
        env, env->NewLongArray(static_cast<jsize>(cookies.size() * kNumbersPerCookie)));
    if (!texts || !numbers) {
      tavrel::JNIHelper::clearPendingException(env, "cookies to Java");
      return;
    }
    for (size_t i = 0; i < cookies.size(); ++i) {
      const CookieValues& c = cookies[i];
      const std::string* fields[] = {&c.name, &c.value, &c.domain, &c.path};
      for (size_t f = 0; f < 4; ++f) {
        const std::u16string text = CefString(*fields[f]).ToString16();
        ScopedLocalRef<jstring> s(env, env->NewString(reinterpret_cast<const jchar*>(text.c_str()),
                                                      static_cast<jsize>(text.size())));
        env->SetObjectArrayElement(texts.get(), static_cast<jsize>(i * 4 + f), s.get());
      }
      const jlong values[kNumbersPerCookie] = {c.secure, c.httpOnly, c.creation, c.lastAccess,
                                               c.hasExpires, c.expires, c.sameSite, c.priority};
      env->SetLongArrayRegion(numbers.get(), static_cast<jsize>(i * kNumbersPerCookie),
                              kNumbersPerCookie, values);
    }
    env->CallVoidMethod(object, onDone, ok ? JNI_TRUE : JNI_FALSE, count, texts.get(),
                        numbers.get());
    tavrel::JNIHelper::clearPendingException(env, "onCookiesDone");
  }

 private:
  const jobject object;
  jmethodID onDone = nullptr;
};



std::shared_ptr<CookieReceiver> receiverOf(JNIEnv* env, jobject receiver) {
  if (!receiver) {
    throwIllegalArgument(env, "receiver must not be null");
    return nullptr;
  }
  return std::make_shared<CookieReceiver>(env, receiver);
}

// Runs `call`; what the core refuses throws IllegalArgumentException with its reason.
template <typename Call>
void refusing(JNIEnv* env, Call call) {
  std::string refused;
  try {
    call();
  } catch (const std::invalid_argument& e) {
    refused = e.what();
  }
  if (!refused.empty())
    throwIllegalArgument(env, refused.c_str());
}

}  // namespace

extern "C" {

// static native void visit(String url, boolean includeHttpOnly, CookieReceiver receiver);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICookies_visit(JNIEnv* env, jclass, jstring url,
                                                               jboolean includeHttpOnly,
                                                               jobject receiver) {
  auto heard = receiverOf(env, receiver);
  if (!heard)
    return;
  const std::string target = utf8Of(env, url);
  refusing(env, [&] {
    CookieAccess::visit(target, includeHttpOnly == JNI_TRUE,
                        [heard](bool ok, std::vector<CookieValues> cookies) {
                          heard->done(ok, static_cast<int>(cookies.size()), cookies);
                        });
  });
}

// static native void set(String url, String[] texts, long[] numbers, CookieReceiver receiver);
// texts and numbers as one cookie of onCookiesDone's (creation and lastAccess are ignored).
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICookies_set(JNIEnv* env, jclass, jstring url,
                                                             jobjectArray texts, jlongArray numbers,
                                                             jobject receiver) {
  auto heard = receiverOf(env, receiver);
  if (!heard)
    return;
  if (!texts || !numbers || env->GetArrayLength(texts) != 4 ||
      env->GetArrayLength(numbers) != kNumbersPerCookie) {
    throwIllegalArgument(env, "a cookie needs 4 texts and 8 numbers");
    return;
  }
  CookieValues c;
  std::string* fields[] = {&c.name, &c.value, &c.domain, &c.path};
  for (jsize f = 0; f < 4; ++f) {
    ScopedLocalRef<jstring> text(env, static_cast<jstring>(env->GetObjectArrayElement(texts, f)));
    *fields[f] = utf8Of(env, text.get());
  }
  jlong n[kNumbersPerCookie];
  env->GetLongArrayRegion(numbers, 0, kNumbersPerCookie, n);
  c.secure = n[0] != 0;
  c.httpOnly = n[1] != 0;
  c.hasExpires = n[4] != 0;
  c.expires = n[5];
  c.sameSite = static_cast<int>(n[6]);
  c.priority = static_cast<int>(n[7]);
  const std::string target = utf8Of(env, url);
  refusing(env, [&] {
    CookieAccess::set(target, c, [heard](bool ok) { heard->done(ok, ok ? 1 : 0, {}); });
  });
}

// static native void delete(String url, String name, CookieReceiver receiver);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICookies_delete(JNIEnv* env, jclass, jstring url,
                                                                jstring name, jobject receiver) {
  auto heard = receiverOf(env, receiver);
  if (!heard)
    return;
  const std::string target = utf8Of(env, url);
  const std::string cookieName = utf8Of(env, name);
  refusing(env, [&] {
    CookieAccess::remove(target, cookieName,
                         [heard](bool ok, int deleted) { heard->done(ok, deleted, {}); });
  });
}

// static native void flush(CookieReceiver receiver);
JNIEXPORT void JNICALL Java_tarnwick_cef_jni_JNICookies_flush(JNIEnv* env, jclass,
                                                               jobject receiver) {
  auto heard = receiverOf(env, receiver);
  if (!heard)
    return;
  CookieAccess::flush([heard](bool ok) { heard->done(ok, 0, {}); });
}

}  // extern "C"
