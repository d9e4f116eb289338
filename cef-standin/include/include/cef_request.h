// A web request: what a navigation asks for and what a resource handler is asked to answer.
#ifndef CEF_INCLUDE_CEF_REQUEST_H_
#define CEF_INCLUDE_CEF_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "include/cef_base.h"
#include "include/internal/cef_export.h"

typedef enum {
  PDE_TYPE_EMPTY = 0,
  PDE_TYPE_BYTES,
  PDE_TYPE_FILE,
} cef_postdataelement_type_t;

// One piece of a request body. Safe on any thread; read-only once it belongs to a request the
// runtime made.
class CefPostDataElement : public virtual CefBaseRefCounted {
 public:
  typedef cef_postdataelement_type_t Type;
  CEF_EXPORT static CefRefPtr<CefPostDataElement> Create();
  virtual bool IsReadOnly() = 0;
  virtual void SetToEmpty() = 0;
  virtual void SetToBytes(size_t size, const void* bytes) = 0;
  virtual Type GetType() = 0;
  virtual size_t GetBytesCount() = 0;
  // Copies up to `size` bytes into `bytes`; returns how many it copied.
  virtual size_t GetBytes(size_t size, void* bytes) = 0;
};

// A request body: a list of elements.
class CefPostData : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefRefPtr<CefPostDataElement>> ElementVector;
  CEF_EXPORT static CefRefPtr<CefPostData> Create();
  virtual bool IsReadOnly() = 0;
  virtual size_t GetElementCount() = 0;
  virtual void GetElements(ElementVector& elements) = 0;
  virtual bool AddElement(CefRefPtr<CefPostDataElement> element) = 0;
  virtual void RemoveElements() = 0;
};

// Safe on any thread; read-only once the runtime hands it to a handler that must not change it.
class CefRequest : public virtual CefBaseRefCounted {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;
  CEF_EXPORT static CefRefPtr<CefRequest> Create();
  virtual bool IsReadOnly() = 0;
  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
  // Null without a body.
  virtual CefRefPtr<CefPostData> GetPostData() = 0;
  virtual void SetPostData(CefRefPtr<CefPostData> postData) = 0;
  virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
  virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
  // The first header of that name (case-insensitive), or empty.
  virtual CefString GetHeaderByName(const CefString& name) = 0;
  virtual uint64_t GetIdentifier() = 0;
};

#endif  // CEF_INCLUDE_CEF_REQUEST_H_
