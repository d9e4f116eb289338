// The questions of trust of JavaPageEvents: the peer's optional methods for permissions, logins
// and certificate errors, called on the UI thread (the Java thread that pumps). The peer answers
// through JNIBrowser.answerQuestion, at once or later from any thread (TrustQuestions.h says how
// each answer reads).
#include <string>

#include "JNIHelper.h"
#include "PageEvents.h"
#include "ScopedLocalRef.h"

namespace tavrel {
namespace jni {

// The three IDs are looked up independently, and the result is true when any of them is non-null,
// so a peer that has only one of the three methods still counts.
bool JavaPageEvents::findTrustQuestionMethods(JNIEnv* env, jclass cls) {
  // The descriptor reads: question ID as a long, origin as a String, permission and media bit sets
  // as ints, and a boolean answer.
  onPermissionRequestMethod =
      optionalMethod(env, cls, "onPermissionRequest", "(JLjava/lang/String;II)Z");
  // Argument order: question ID, origin URL, isProxy, host, port, realm, scheme.
  onAuthRequestMethod = optionalMethod(
      env, cls, "onAuthRequest",
      "(JLjava/lang/String;ZLjava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z");
  // Argument order: question ID, error code, request URL, subject, issuer, valid-from and
  // valid-until millis as longs, SHA-256 text.
  onCertificateErrorMethod = optionalMethod(
      env, cls, "onCertificateError",
      "(JILjava/lang/String;Ljava/lang/String;Ljava/lang/String;JJLjava/lang/String;)Z");
  return onPermissionRequestMethod || onAuthRequestMethod || onCertificateErrorMethod;
}

bool JavaPageEvents::onPermissionRequest(uint64_t questionId, const CefString& origin,
                                         uint32_t permissionTypes, uint32_t mediaTypes) {
  // A false return means the peer did not take the question: the method is absent, there is no
  // environment, a string could not be made, or Java threw.
  if (!onPermissionRequestMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  // A null string leaves a JNI exception pending, which must be cleared before this thread makes
  // any further JNI call.
  ScopedLocalRef<jstring> originText(env, newString(env, origin));
  if (!originText) {
    JNIHelper::clearPendingException(env, "onPermissionRequest");
    return false;
  }
  // The unsigned values keep their bits: an ID above 2^63-1 reaches Java as a negative long, and a
  // mask of 0x80000000 reaches it as Integer.MIN_VALUE.
  const jboolean taken = env->CallBooleanMethod(
      javaPeer, onPermissionRequestMethod, static_cast<jlong>(questionId), originText.get(),
      static_cast<jint>(permissionTypes), static_cast<jint>(mediaTypes));
  // When the Java method threw, its boolean has no meaning, so the question counts as not taken.
  if (JNIHelper::clearPendingException(env, "onPermissionRequest"))
    return false;
  return taken == JNI_TRUE;
}

bool JavaPageEvents::onAuthRequest(uint64_t questionId, const AuthRequest& request) {
  if (!onAuthRequestMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> originUrl(env, newString(env, request.originUrl));
  ScopedLocalRef<jstring> host(env, newString(env, request.host));
  ScopedLocalRef<jstring> realm(env, newString(env, request.realm));
  ScopedLocalRef<jstring> scheme(env, newString(env, request.scheme));
  // The check comes after all four conversions; each ScopedLocalRef frees whichever strings were
  // made.
  if (!originUrl || !host || !realm || !scheme) {
    JNIHelper::clearPendingException(env, "onAuthRequest");
    return false;
  }
  const jboolean taken = env->CallBooleanMethod(
      javaPeer, onAuthRequestMethod, static_cast<jlong>(questionId), originUrl.get(),
      request.isProxy ? JNI_TRUE : JNI_FALSE, host.get(), static_cast<jint>(request.port),
      realm.get(), scheme.get());
  if (JNIHelper::clearPendingException(env, "onAuthRequest"))
    return false;
  return taken == JNI_TRUE;
}

bool JavaPageEvents::onCertificateError(uint64_t questionId, int errorCode,
                                        const CefString& requestUrl,
                                        const CertificateSummary& certificate) {
  if (!onCertificateErrorMethod)
    return false;
  JNIEnv* env = callbackEnv();
  if (!env)
    return false;
  ScopedLocalRef<jstring> url(env, newString(env, requestUrl));
  ScopedLocalRef<jstring> subject(env, newString(env, certificate.subject));
  ScopedLocalRef<jstring> issuer(env, newString(env, certificate.issuer));
  ScopedLocalRef<jstring> sha256(env, newString(env, CefString(certificate.sha256)));
  if (!url || !subject || !issuer || !sha256) {
    JNIHelper::clearPendingException(env, "onCertificateError");
    return false;
  }
  // The validity times go out as jlong millis, unchanged.
  const jboolean taken = env->CallBooleanMethod(
      javaPeer, onCertificateErrorMethod, static_cast<jlong>(questionId),
      static_cast<jint>(errorCode), url.get(), subject.get(), issuer.get(),
      static_cast<jlong>(certificate.validFromMillis),
      static_cast<jlong>(certificate.validUntilMillis), sha256.get());
  if (JNIHelper::clearPendingException(env, "onCertificateError"))
    return false;
  return taken == JNI_TRUE;
}

}  // namespace jni
}  // namespace tavrel
