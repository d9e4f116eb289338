// The file choosers and downloads of JavaPageEvents: the peer's optional question methods, called
// on the UI thread (the Java thread that pumps). The peer answers through
// JNIBrowser.answerQuestion, at once or later from any thread.
#include <string>

#include "JNIHelper.h"
#include "PageEvents.h"
#include "ScopedLocalRef.h"

namespace tavrel {
namespace jni {

namespace {

// Lists the parameters after the question id, in the order callWithDownload passes them: int id,
// then URL, suggested name, MIME type and full path, then received and total bytes, the int
// percentage, and the in-progress, complete and canceled flags. Callers wrap it in "(J" and ")Z"
// or ")V".
constexpr char kItemSignature[] =
    "ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;JJIZZZ";

// GetMethodID leaves a NoSuchMethodError pending when the method is absent. Clearing it lets the
// next lookup run, and a null result marks the method as not implemented.
jmethodID optionalQuestionMethod(JNIEnv* env,
                                 jclass cls,
                                 const char* name,
                                 const std::string& signature) {
  jmethodID method = env->GetMethodID(cls, name, signature.c_str());
  if (!method)
    env->ExceptionClear();
  return method;
}

jboolean flag(bool value) {
  return value ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

// Returns true when any of the three methods is found.
bool JavaPageEvents::findFileQuestionMethods(JNIEnv* env, jclass cls) {
  onFileDialogMethod = optionalQuestionMethod(
      env, cls, "onFileDialog", "(JILjava/lang/String;Ljava/lang/String;[Ljava/lang/String;)Z");
  onBeforeDownloadMethod = optionalQuestionMethod(env, cls, "onBeforeDownload",
                                                  std::string("(J") + kItemSignature + ")Z");
  onDownloadUpdatedMethod = optionalQuestionMethod(env, cls, "onDownloadUpdated",
                                                   std::string("(J") + kItemSignature + ")V");
  return onFileDialogMethod || onBeforeDownloadMethod || onDownloadUpdatedMethod;
}

// Only acceptFilters reaches Java; the two unnamed vectors are not passed on.
bool JavaPageEvents::onFileDialog(uint64_t questionId,
                                  cef_file_dialog_mode_t mode,
                                  const CefString& title,
                                  const CefString& defaultPath,
                                  const std::vector<CefString>& acceptFilters,
                                  const std::vector<CefString>&,
                                  const std::vector<CefString>&) {
  if (!onFileDialogMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> titleText(env, newString(env, title));
  ScopedLocalRef<jstring> pathText(env, newString(env, defaultPath));
  ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  // The array has one element per filter, so an empty list gives an empty array, not null, and
  // does not fail the check below.
  ScopedLocalRef<jobjectArray> filters(
      env, stringClass ? env->NewObjectArray(static_cast<jsize>(acceptFilters.size()),
                                             stringClass.get(), nullptr)
                       : nullptr);
  if (!titleText || !pathText || !filters) {
    JNIHelper::clearPendingException(env, "onFileDialog");
    return false;
  }
  // Each element's local reference is freed at the end of its iteration, so long filter lists do
  // not pile up local references.
  for (size_t i = 0; i < acceptFilters.size(); ++i) {
    ScopedLocalRef<jstring> filter(env, newString(env, acceptFilters[i]));
    if (!filter) {
      JNIHelper::clearPendingException(env, "onFileDialog");
      return false;
    }
    env->SetObjectArrayElement(filters.get(), static_cast<jsize>(i), filter.get());
  }
  const jboolean taken = env->CallBooleanMethod(
      javaPeer, onFileDialogMethod, static_cast<jlong>(questionId), static_cast<jint>(mode),
      titleText.get(), pathText.get(), filters.get());
  if (JNIHelper::clearPendingException(env, "onFileDialog"))
    return false;
  return taken == JNI_TRUE;
}

// The third argument is ignored. The peer's boolean is the result, as in callWithDownload.
bool JavaPageEvents::onBeforeDownload(uint64_t questionId,
                                      const DownloadSnapshot& item,
                                      const CefString&) {
  return callWithDownload(onBeforeDownloadMethod, true, questionId, item, "onBeforeDownload");
}

// Calls the void variant, so the result of callWithDownload is always false here and is dropped.
void JavaPageEvents::onDownloadUpdated(uint64_t questionId, const DownloadSnapshot& item) {
  callWithDownload(onDownloadUpdatedMethod, false, questionId, item, "onDownloadUpdated");
}

// Does the marshalling shared by both download events. returnsBoolean must match the method's ")Z"
// or ")V" signature, since it picks CallBooleanMethod or CallVoidMethod. It returns false on any
// failure, and always on the void path, where result keeps JNI_FALSE.
bool JavaPageEvents::callWithDownload(jmethodID method,
                                      bool returnsBoolean,
                                      uint64_t questionId,
                                      const DownloadSnapshot& item,
                                      const char* name) {
  if (!method)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> url(env, newString(env, item.url));
  ScopedLocalRef<jstring> suggested(env, newString(env, item.suggestedName));
  ScopedLocalRef<jstring> mime(env, newString(env, item.mimeType));
  ScopedLocalRef<jstring> path(env, newString(env, item.fullPath));
  if (!url || !suggested || !mime || !path) {
    JNIHelper::clearPendingException(env, name);
    return false;
  }
  const jlong question = static_cast<jlong>(questionId);
  const jint id = static_cast<jint>(item.id);
  jboolean result = JNI_FALSE;
  if (returnsBoolean) {
    result = env->CallBooleanMethod(javaPeer, method, question, id, url.get(), suggested.get(),
                                    mime.get(), path.get(), static_cast<jlong>(item.receivedBytes),
                                    static_cast<jlong>(item.totalBytes),
                                    static_cast<jint>(item.percentComplete), flag(item.inProgress),
                                    flag(item.complete), flag(item.canceled));
  } else {
    env->CallVoidMethod(javaPeer, method, question, id, url.get(), suggested.get(), mime.get(),
                        path.get(), static_cast<jlong>(item.receivedBytes),
                        static_cast<jlong>(item.totalBytes),
                        static_cast<jint>(item.percentComplete), flag(item.inProgress),
                        flag(item.complete), flag(item.canceled));
  }
  // A thrown exception turns the answer into false, even after a true return.
  if (JNIHelper::clearPendingException(env, name))
    return false;
  return result == JNI_TRUE;
}

}  // namespace jni
}  // namespace tavrel
