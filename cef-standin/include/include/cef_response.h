// A web response: status, MIME type and headers.
#ifndef CEF_INCLUDE_CEF_RESPONSE_H_
#define CEF_INCLUDE_CEF_RESPONSE_H_

#include <map>

#include "include/cef_base.h"
#include "include/internal/cef_export.h"

// Safe on any thread.
class CefResponse : public virtual CefBaseRefCounted {
 public:
  // A multimap, so one header name may hold several values, such as two Set-Cookie lines; keys
  // sort by CefString's operator<, which compares UTF-16 code units, so names differing only in
  // case are separate keys.
  typedef std::multimap<CefString, CefString> HeaderMap;
  CEF_EXPORT static CefRefPtr<CefResponse> Create();
  virtual bool IsReadOnly() = 0;
  virtual cef_errorcode_t GetError() = 0;
  virtual void SetError(cef_errorcode_t error) = 0;
  // The HTTP status code as a plain int, for example 200 or 404.
  virtual int GetStatus() = 0;
  virtual void SetStatus(int status) = 0;
  virtual CefString GetStatusText() = 0;
  virtual void SetStatusText(const CefString& statusText) = 0;
  virtual CefString GetMimeType() = 0;
  virtual void SetMimeType(const CefString& mimeType) = 0;
  virtual CefString GetCharset() = 0;
  virtual void SetCharset(const CefString& charset) = 0;
  // The first header of that name (case-insensitive), or empty.
  virtual CefString GetHeaderByName(const CefString& name) = 0;
  virtual void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) = 0;
  virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
  // Takes the whole map by const reference, while GetHeaderMap above instead fills a map the
  // caller passes by reference.
  virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
};

#endif  // CEF_INCLUDE_CEF_RESPONSE_H_
