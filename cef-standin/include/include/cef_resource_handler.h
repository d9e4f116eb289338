// Answers one request from the application's own code (see cef_scheme.h).
#ifndef CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
#define CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

// Continues a Read that answered later; any thread, once.
class CefResourceReadCallback : public virtual CefBaseRefCounted {
 public:
  // `bytes_read` > 0: that many bytes are in the buffer; 0: the body is complete; < 0: an error
  // (a net error code).
  virtual void Continue(int bytes_read) = 0;
};

// Called on a resource thread of the runtime, never the UI thread; one request, one handler.
class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // Opens the request. Return true with `handle_request` true to answer now, true with it false to
  // answer later through `callback` (Continue, or Cancel); false with `handle_request` true
  // cancels.
  virtual bool Open(CefRefPtr<CefRequest> request,
                    bool& handle_request,
                    CefRefPtr<CefCallback> callback) {
    handle_request = false;
    return false;
  }
  // The response's status, MIME type and headers; `response_length` the body's length, or -1 when
  // unknown (read until Read says the end). A non-empty `redirectUrl` redirects.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response,
                                  int64_t& response_length,
                                  CefString& redirectUrl) = 0;
  // Reads up to `bytes_to_read` bytes into `data_out`. True with `bytes_read` > 0: data; false
  // with `bytes_read` 0: the end; true with 0: later, through `callback` (the buffer stays valid
  // until then); false with `bytes_read` < 0: an error.
  virtual bool Read(void* data_out,
                    int bytes_to_read,
                    int& bytes_read,
                    CefRefPtr<CefResourceReadCallback> callback) {
    bytes_read = -2;
    return false;
  }
  // The request was canceled (the page went, the browser closed); no more calls follow.
  virtual void Cancel() = 0;
};

#endif  // CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
