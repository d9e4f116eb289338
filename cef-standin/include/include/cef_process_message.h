// Messages between the browser process and a render process (CefFrame::SendProcessMessage,
// CefClient::OnProcessMessageReceived, CefRenderProcessHandler::OnProcessMessageReceived).
#ifndef CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_
#define CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_

#include "include/cef_base.h"
#include "include/cef_values.h"
#include "include/internal/cef_export.h"

typedef cef_process_id_t CefProcessId;

// A named message with a list of arguments. Safe on any thread; once sent it must not change.
class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  CEF_EXPORT static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};

#endif  // CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_
