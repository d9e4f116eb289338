// Natives of tarnwick.cef.jni.JNIPdf: printing a JNIBrowser's page to PDF. The call runs on the
// calling Java thread; the outcome comes on the CEF UI thread (the Java thread that pumps) to a
// tarnwick.cef.jni.PdfReceiver:
//   void onPdfPrinted(boolean ok, String reason)
#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "BrowserClient.h"
#include "BrowserHandle.h"
#include "JNIHelper.h"
#include "NativeArguments.h"
#include "ScopedLocalRef.h"
#include "include/base/cef_logging.h"

using tavrel::BrowserClient;
using tavrel::ScopedLocalRef;
using tavrel::jni::throwIllegalArgument;
using tavrel::jni::utf8Of;

namespace {

// A global reference to the receiver, released on whichever thread drops the last copy.
class PdfReceiver {
 public:
  PdfReceiver(JNIEnv* env, jobject receiver) : object(env->NewGlobalRef(receiver)) {
    ScopedLocalRef<jclass> cls(env, env->GetObjectClass(receiver));
    onPrinted = tavrel::JNIHelper::resolveMethod(env, cls.get(), "onPdfPrinted",
                                                 "(ZLjava/lang/String;)V");
  }
  ~PdfReceiver() {
    if (JNIEnv* env = tavrel::JNIHelper::getEnv(true))
      env->DeleteGlobalRef(object);
  }
  PdfReceiver(const PdfReceiver&) = delete;
  PdfReceiver& operator=(const PdfReceiver&) = delete;

  void printed(bool ok, const std::string& reason) const {
    JNIEnv* env = tavrel::JNIHelper::getEnv(true);
    if (!env || !onPrinted)
      return;
    ScopedLocalRef<jstring> text(env, env->NewStringUTF(reason.c_str()));
    env->CallVoidMethod(object, onPrinted, ok ? JNI_TRUE : JNI_FALSE, text.get());
    tavrel::JNIHelper::clearPendingException(env, "onPdfPrinted");
  }

 private:
  const jobject object;
  jmethodID onPrinted = nullptr;
};



}  // namespace

extern "C" {

// static native boolean printToPdf(JNIBrowser browser, String path, boolean[] flags,
//     double[] numbers, int marginType, String pageRanges, String headerTemplate,
//     String footerTemplate, PdfReceiver receiver);
// flags: landscape, printBackground, preferCssPageSize, displayHeaderFooter, taggedPdf,
// documentOutline; numbers: scale, paperWidth, paperHeight, top, right, bottom, left margins.
// False without a live browser (the receiver hears nothing). A bad path or settings throw
// IllegalArgumentException with the core's reason.
JNIEXPORT jboolean JNICALL Java_tarnwick_cef_jni_JNIPdf_printToPdf(
    JNIEnv* env, jclass, jobject browser, jstring path, jbooleanArray flags, jdoubleArray numbers,
    jint marginType, jstring pageRanges, jstring headerTemplate, jstring footerTemplate,
    jobject receiver) {
  if (!path || !flags || !numbers || !receiver || env->GetArrayLength(flags) != 6 ||
      env->GetArrayLength(numbers) != 7) {
    throwIllegalArgument(env, "printToPdf: path, 6 flags, 7 numbers and a receiver are needed");
    return JNI_FALSE;
  }
  jboolean f[6];
  jdouble n[7];
  env->GetBooleanArrayRegion(flags, 0, 6, f);
  env->GetDoubleArrayRegion(numbers, 0, 7, n);
  tavrel::PdfSettings settings;
  settings.landscape = f[0] == JNI_TRUE;
  settings.printBackground = f[1] == JNI_TRUE;
  settings.preferCssPageSize = f[2] == JNI_TRUE;
  settings.displayHeaderFooter = f[3] == JNI_TRUE;
  settings.generateTaggedPdf = f[4] == JNI_TRUE;
  settings.generateDocumentOutline = f[5] == JNI_TRUE;
  settings.scale = n[0];
  settings.paperWidth = n[1];
  settings.paperHeight = n[2];
  settings.marginTop = n[3];
  settings.marginRight = n[4];
  settings.marginBottom = n[5];
  settings.marginLeft = n[6];
  settings.marginType = marginType;
  settings.pageRanges = utf8Of(env, pageRanges);
  settings.headerTemplate = utf8Of(env, headerTemplate);
  settings.footerTemplate = utf8Of(env, footerTemplate);
  const std::string target = utf8Of(env, path);
  auto heard = std::make_shared<PdfReceiver>(env, receiver);
  std::string refused;
  const bool live = tavrel::jni::withBrowserClient(
      env, browser, [&](const CefRefPtr<BrowserClient>& client) {
        try {
          client->printToPdf(target, settings, [heard](bool ok, const std::string& reason) {
            heard->printed(ok, reason);
          });
        } catch (const std::invalid_argument& e) {
          refused = e.what();
        }
      });
  if (!refused.empty()) {
    throwIllegalArgument(env, refused.c_str());
    return JNI_FALSE;
  }
  return live ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
