/*
 * Builds CEF's file paths from an extraction directory and starts CEF with them, windowless and
 * with a message loop the calling thread must drive. buildCefPaths chooses the separator and
 * helper name by PathStyle and joins each name to the directory; initialize converts the UTF-8
 * directory to UTF-16, fills CefSettings and calls CefInitialize. After that the same thread runs
 * or pumps the loop, quitMessageLoop posts the quit as a task to the UI thread, and shutdown ends
 * CEF.
 */
#include "CefUtil.h"

#include <filesystem>

#include "ClientApp.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_task.h"

namespace tavrel {
namespace {

// An empty directory yields the bare name; otherwise one separator is added only when the
// directory does not already end in one. Example: "C:\cef" and "debug.log" with '\' give
// "C:\cef\debug.log", and "/opt/cef/" gives "/opt/cef/debug.log".
std::u16string join(const std::u16string& dir, const std::u16string& name, char16_t separator) {
  if (dir.empty())
    return name;
  const char16_t last = dir.back();
  if (last == separator || last == u'/')
    return dir + name;
  return dir + separator + name;
}

// Ends the running message loop; runs on the UI thread.
class QuitMessageLoopTask : public CefTask {
 public:
  QuitMessageLoopTask() = default;
  QuitMessageLoopTask(const QuitMessageLoopTask&) = delete;
  QuitMessageLoopTask& operator=(const QuitMessageLoopTask&) = delete;

  // Runs on the UI thread because quitMessageLoop posts it to TID_UI, where CefQuitMessageLoop has
  // to be called.
  void Execute() override { CefQuitMessageLoop(); }

 private:
  IMPLEMENT_REFCOUNTING(QuitMessageLoopTask);
};

}  // namespace

// Example: Posix "/opt/cef" gives "/opt/cef/tavrel-helper", "/opt/cef/debug.log", resources
// "/opt/cef" and "/opt/cef/locales"; Windows "C:/cef" first becomes "C:\cef", then
// "C:\cef\tavrel-helper.exe" and so on.
CefPaths buildCefPaths(const std::u16string& extractionDir, PathStyle style) {
  std::u16string dir = extractionDir;
  char16_t separator = u'/';
  std::u16string helper = u"tavrel-helper";
  if (style == PathStyle::Windows) {
    for (char16_t& c : dir) {
      if (c == u'/')
        c = u'\\';
    }
    separator = u'\\';
    helper = u"tavrel-helper.exe";
  }
  CefPaths paths;
  paths.browserSubprocessPath = join(dir, helper, separator);
  paths.logFile = join(dir, u"debug.log", separator);
  paths.resourcesDir = dir;
  paths.localesDir = join(dir, u"locales", separator);
  return paths;
}

PathStyle nativePathStyle() {
  return std::filesystem::path::preferred_separator == '\\' ? PathStyle::Windows : PathStyle::Posix;
}

namespace CefUtil {

bool initialize(const std::string& cefExtractionDir) {
  const CefPaths paths = buildCefPaths(CefString(cefExtractionDir).ToString16(), nativePathStyle());
  CefRefPtr<ClientApp> app = new ClientApp();

  // The settings record releases its strings when it goes out of scope.
  CefSettings settings;
  CefString(&settings.browser_subprocess_path).FromString16(paths.browserSubprocessPath);
  CefString(&settings.log_file).FromString16(paths.logFile);
  CefString(&settings.resources_dir_path).FromString16(paths.resourcesDir);
  CefString(&settings.locales_dir_path).FromString16(paths.localesDir);
  settings.windowless_rendering_enabled = true;
  // With a single-threaded loop CEF's UI thread is the caller's, so this thread must then call
  // runMessageLoop or doMessageLoopWork.
  settings.multi_threaded_message_loop = false;
  settings.log_severity = LOGSEVERITY_VERBOSE;

  CefMainArgs mainArgs;
  // The default CefMainArgs carries no process arguments, and no sandbox information is passed.
  if (!CefInitialize(mainArgs, settings, app, nullptr))
    return false;
  LOG(INFO) << "CEF initialized";
  return true;
}

void runMessageLoop() {
  LOG(INFO) << "running message loop...";
  CefRunMessageLoop();
  LOG(INFO) << "message loop ended";
}

void doMessageLoopWork() {
  CefDoMessageLoopWork();
}

void quitMessageLoop() {
  // Returns at once; the loop ends only when the UI thread runs the posted task.
  CefPostTask(TID_UI, new QuitMessageLoopTask());
}

void shutdown() {
  LOG(INFO) << "CEF shutdown...";
  CefShutdown();
  LOG(INFO) << "CEF shutdown complete...";
}

}  // namespace CefUtil
}  // namespace tavrel
