// The application object handed to CEF at initialisation. It changes nothing.
#ifndef TAVREL_NATIVE_SHARED_CLIENTAPP_H_
#define TAVREL_NATIVE_SHARED_CLIENTAPP_H_

#include "include/cef_app.h"

namespace tavrel {

// Stateless; safe on any thread.
class ClientApp : public CefApp {
 public:
  ClientApp() = default;
  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;

  // CefApp methods:
  // Leaves the command line exactly as the process received it.
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override {}

 private:
  IMPLEMENT_REFCOUNTING(ClientApp);
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_CLIENTAPP_H_
