// Runtime lifecycle: initialise, run or pump the message loop, quit it, shut down; sub-processes.
#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

#include "include/cef_base.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"

class CefSchemeRegistrar;

// Process-level handlers an application may supply; these two carry no callbacks in this runtime.
class CefResourceBundleHandler : public virtual CefBaseRefCounted {};
class CefBrowserProcessHandler : public virtual CefBaseRefCounted {};

// Application callbacks of a process. The system's application object overrides nothing of use.
class CefApp : public virtual CefBaseRefCounted {
 public:
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Runs a sub-process when the command line names one (--type=...) and returns its exit code;
// returns -1 at once in the browser process (no --type switch).
CEF_EXPORT int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info);

// Starts the runtime; the calling thread becomes the UI thread. False when the runtime is already
// running or the settings cannot be used.
CEF_EXPORT bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                              CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Closes what is still open and stops the runtime. On the UI thread.
CEF_EXPORT void CefShutdown();

// Runs the work that is due and returns. On the UI thread.
CEF_EXPORT void CefDoMessageLoopWork();

// Runs UI-thread work until CefQuitMessageLoop runs. On the UI thread.
CEF_EXPORT void CefRunMessageLoop();

// Makes the running CefRunMessageLoop return. On the UI thread.
CEF_EXPORT void CefQuitMessageLoop();

#endif  // CEF_INCLUDE_CEF_APP_H_
