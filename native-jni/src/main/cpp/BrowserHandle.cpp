#include "BrowserHandle.h"

#include <mutex>
#include <unordered_map>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {
namespace jni {
namespace {

std::once_flag handleFieldOnce;
jfieldID handleField = nullptr;

std::mutex tableLock;
// Live handles and the Java side's reference to each client; guarded by tableLock.
std::unordered_map<jlong, CefRefPtr<BrowserClient>> liveBrowsers;
jlong lastHandle = 0;  // guarded by tableLock

// The handle stored in `self`, or 0 when the field cannot be read.
jlong handleOf(JNIEnv* env, jobject self) {
  std::call_once(handleFieldOnce, [env, self] {
    ScopedLocalRef<jclass> cls(env, env->GetObjectClass(self));
    handleField = JNIHelper::resolveField(env, cls.get(), "nativeBrowserHandle", "J");
  });
  return handleField ? env->GetLongField(self, handleField) : 0;
}

// Looks the handle up, and takes it out of the table when `remove`.
CefRefPtr<BrowserClient> find(JNIEnv* env, jobject self, bool remove) {
  if (!self)
    return nullptr;
  const jlong handle = handleOf(env, self);
  CefRefPtr<BrowserClient> client;
  {
    std::lock_guard<std::mutex> lock(tableLock);
    auto entry = liveBrowsers.find(handle);
    if (entry != liveBrowsers.end()) {
      client = entry->second;
      if (remove)
        liveBrowsers.erase(entry);
    }
  }
  if (!client)
    LOG(WARNING) << "no live browser with handle " << handle << ", call ignored";
  return client;
}

}  // namespace

jlong registerBrowser(CefRefPtr<BrowserClient> client) {
  std::lock_guard<std::mutex> lock(tableLock);
  const jlong handle = ++lastHandle;
  liveBrowsers.emplace(handle, client);
  return handle;
}

CefRefPtr<BrowserClient> browserClientOf(JNIEnv* env, jobject self) {
  return find(env, self, false);
}

CefRefPtr<BrowserClient> unregisterBrowser(JNIEnv* env, jobject self) {
  return find(env, self, true);
}

}  // namespace jni
}  // namespace tavrel
