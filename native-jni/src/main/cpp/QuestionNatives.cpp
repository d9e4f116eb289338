// Natives of tarnwick.cef.jni.JNIBrowser that answer the questions a page asked (menus, dialogs,
// files, downloads, queries). They run on the calling Java thread, any thread: the browser's
// PendingQuestions takes the answer once and hands it to CEF's callback.
#include <jni.h>

#include <string>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"
#include "ScopedLocalRef.h"
#include "include/internal/cef_string.h"

using tavrel::AnswerOutcome;
using tavrel::BrowserClient;
using tavrel::QuestionAnswer;
using tavrel::jni::withBrowserClient;
using tavrel::JNIHelper::toUtf16;

namespace {

std::string utf8Of(JNIEnv* env, jstring text) {
  if (!text)
    return std::string();
  return CefString(toUtf16(env, text)).ToString();
}

}  // namespace

extern "C" {

// private native boolean answerQuestion(long questionId, boolean accept, int number, String text,
//     String[] paths, boolean keepOpen);
// False when this browser never asked question `questionId`; a late answer (the question was
// answered or withdrawn) is ignored with a WARNING and gives true.
JNIEXPORT jboolean JNICALL Java_tarnwick_cef_jni_JNIBrowser_answerQuestion(
    JNIEnv* env, jobject self, jlong questionId, jboolean accept, jint number, jstring text,
    jobjectArray paths, jboolean keepOpen) {
  if (questionId <= 0)
    return JNI_FALSE;
  QuestionAnswer answer;
  answer.accept = accept == JNI_TRUE;
  answer.number = number;
  answer.text = utf8Of(env, text);
  const jsize count = paths ? env->GetArrayLength(paths) : 0;
  for (jsize i = 0; i < count; ++i) {
    tavrel::ScopedLocalRef<jstring> path(
        env, static_cast<jstring>(env->GetObjectArrayElement(paths, i)));
    answer.paths.push_back(utf8Of(env, path.get()));
    // A path ends at its first NUL for the system: the file would land elsewhere than named.
    if (answer.paths.back().find('\0') != std::string::npos) {
      tavrel::ScopedLocalRef<jclass> refused(env,
                                             env->FindClass("java/lang/IllegalArgumentException"));
      if (refused.get())
        env->ThrowNew(refused.get(), ("path " + std::to_string(i + 1) +
                                      " holds a NUL character").c_str());
      return JNI_FALSE;
    }
  }
  AnswerOutcome outcome = AnswerOutcome::kUnknown;
  withBrowserClient(env, self, [&](const CefRefPtr<BrowserClient>& client) {
    outcome =
        client->questions().answer(static_cast<uint64_t>(questionId), answer, keepOpen == JNI_TRUE);
  });
  return outcome == AnswerOutcome::kUnknown ? JNI_FALSE : JNI_TRUE;
}

}  // extern "C"
