// A frame of a browser. Methods may be called from any thread of the browser process; their effect
// happens on the UI thread, in call order.
#ifndef CEF_INCLUDE_CEF_FRAME_H_
#define CEF_INCLUDE_CEF_FRAME_H_

#include "include/cef_base.h"
#include "include/cef_process_message.h"

class CefBrowser;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  // Navigates the frame to `url`.
  virtual void LoadURL(const CefString& url) = 0;
  // The URL currently loaded (or being loaded) in the frame.
  virtual CefString GetURL() = 0;
  // Runs `code` in the frame's page, as if loaded from `script_url` (may be empty) from line
  // `start_line` on (for error reports). Nothing comes back; a failing script fails in the page.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                 int start_line) = 0;
  virtual CefString GetIdentifier() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;

  // Edit commands on the frame's focused element or selection, as the page's own menu runs them.
  // (Frames of this runtime that cannot edit ignore them.)
  virtual void Undo() {}
  virtual void Redo() {}
  virtual void Cut() {}
  virtual void Copy() {}
  virtual void Paste() {}
  virtual void Delete() {}
  virtual void SelectAll() {}
  // Sends `message` to the frame's render process (PID_RENDERER); in this runtime the engine
  // that shows the page plays that process. Not pure, so test frames need not implement it.
  virtual void SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) {}
};

#endif  // CEF_INCLUDE_CEF_FRAME_H_
