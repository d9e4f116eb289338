// Starts, pumps and stops the CEF runtime with the system's fixed settings.
#ifndef TAVREL_NATIVE_SHARED_CEFUTIL_H_
#define TAVREL_NATIVE_SHARED_CEFUTIL_H_

#include <string>

namespace tavrel {

// The four paths CEF needs, derived from the extraction directory, as UTF-16.
struct CefPaths {
  std::u16string browserSubprocessPath;
  std::u16string logFile;
  std::u16string resourcesDir;
  std::u16string localesDir;
};

enum class PathStyle {
  Windows,  // backslashes only, helper "tavrel-helper.exe"
  Posix,    // forward slashes, helper "tavrel-helper"
};

// Pure: builds the paths for `extractionDir` (UTF-16). Windows style turns every forward slash into a
// backslash; a separator is inserted before a name unless the directory is empty or already ends in
// one.
CefPaths buildCefPaths(const std::u16string& extractionDir, PathStyle style);

// The style of the platform this is built for.
PathStyle nativePathStyle();

// Stateless free functions. Call order is the host's: initialize once on the thread that becomes the
// UI thread, then run or pump the loop there, quit from any thread, shut down on the UI thread.
namespace CefUtil {

// Starts CEF from `cefExtractionDir` (UTF-8 on every platform, as all narrow text of the system; never
// the ANSI code page on Windows). Logs "CEF initialized" and returns true on success; false, without a
// log line, when CEF refuses.
bool initialize(const std::string& cefExtractionDir);

// Runs CEF's message loop on the UI thread until quitMessageLoop takes effect.
void runMessageLoop();

// One pass of CEF's message loop work on the UI thread.
void doMessageLoopWork();

// Any thread: posts the quit of the running message loop to the UI thread and returns at once.
void quitMessageLoop();

// Shuts CEF down on the UI thread, after every browser is closed.
void shutdown();

}  // namespace CefUtil
}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_CEFUTIL_H_
