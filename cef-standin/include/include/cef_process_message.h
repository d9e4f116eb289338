// Inter-process messages; the system sends none.
#ifndef CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_
#define CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_

#include "include/cef_base.h"

typedef cef_process_id_t CefProcessId;

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetName() = 0;
};

#endif  // CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_
