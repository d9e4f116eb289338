// JavaScript contexts of a render process. This runtime runs no render process of its own (its
// engines play that part), so only what the render-process handler is handed exists here.
#ifndef CEF_INCLUDE_CEF_V8_H_
#define CEF_INCLUDE_CEF_V8_H_

#include "include/cef_base.h"

class CefBrowser;
class CefFrame;

// The script context of one frame's document. Render process only.
class CefV8Context : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};

#endif  // CEF_INCLUDE_CEF_V8_H_
