// Request contexts; the system always uses the global one (null).
#ifndef CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
#define CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_

#include "include/cef_base.h"

class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  virtual bool IsGlobal() = 0;
};

#endif  // CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
