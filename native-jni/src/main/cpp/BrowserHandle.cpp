#include "BrowserHandle.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

namespace tavrel {
namespace jni {
namespace {

std::once_flag handleFieldOnce;
jfieldID handleField = nullptr;

// Live handles and the Java side's reference to each client. Never destroyed: a browser still open
// when the process exits must not be torn down by a static destructor after the VM has gone.
struct Table {
  std::mutex lock;
  std::unordered_map<jlong, CefRefPtr<BrowserClient>> live;  // guarded by lock
  jlong lastHandle = 0;                                      // guarded by lock
  std::unordered_set<jlong> popupsWaiting;                   // guarded by lock
};

Table& table() {
  static Table* const instance = new Table();
  return *instance;
}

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
    Table& browsers = table();
    std::lock_guard<std::mutex> lock(browsers.lock);
    auto entry = browsers.live.find(handle);
    if (entry != browsers.live.end()) {
      client = entry->second;
      if (remove)
        browsers.live.erase(entry);
    }
  }
  if (!client)
    LOG(WARNING) << "no live browser with handle " << handle << ", call ignored";
  return client;
}

}  // namespace

jlong registerBrowser(CefRefPtr<BrowserClient> client) {
  Table& browsers = table();
  std::lock_guard<std::mutex> lock(browsers.lock);
  const jlong handle = ++browsers.lastHandle;
  browsers.live.emplace(handle, client);
  return handle;
}

bool withBrowserClient(JNIEnv* env, jobject self, const BrowserClientWork& work) {
  // The native's own reference, held across `work`.
  const CefRefPtr<BrowserClient> client = find(env, self, false);
  if (!client)
    return false;
  work(client);
  return true;
}

bool withUnregisteredBrowserClient(JNIEnv* env, jobject self, const BrowserClientWork& work) {
  // The table's reference, now the caller's; dropped when `work` has returned.
  const CefRefPtr<BrowserClient> client = find(env, self, true);
  if (!client)
    return false;
  work(client);
  return true;
}

void markPopupClient(jlong handle) {
  Table& browsers = table();
  std::lock_guard<std::mutex> lock(browsers.lock);
  browsers.popupsWaiting.insert(handle);
}

CefRefPtr<BrowserClient> takePopupClient(jlong handle) {
  CefRefPtr<BrowserClient> client;
  {
    Table& browsers = table();
    std::lock_guard<std::mutex> lock(browsers.lock);
    if (browsers.popupsWaiting.erase(handle) != 0) {
      auto entry = browsers.live.find(handle);
      if (entry != browsers.live.end())
        client = entry->second;
    }
  }
  if (!client)
    LOG(WARNING) << "no popup browser waits under handle " << handle << "; popup cancelled";
  return client;
}

}  // namespace jni
}  // namespace tavrel
