// Value containers: the list a process message carries; dictionaries exist by name only.
#ifndef CEF_INCLUDE_CEF_VALUES_H_
#define CEF_INCLUDE_CEF_VALUES_H_

#include <cstddef>

#include "include/cef_base.h"
#include "include/internal/cef_export.h"

typedef enum {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
} cef_value_type_t;

typedef cef_value_type_t CefValueType;

class CefDictionaryValue : public virtual CefBaseRefCounted {
 public:
  virtual size_t GetSize() = 0;
};

// A list of simple values (bool, int, double, string). Safe on any thread, but not meant to be
// shared while it changes. A getter of a missing index or of another type returns its default.
class CefListValue : public virtual CefBaseRefCounted {
 public:
  CEF_EXPORT static CefRefPtr<CefListValue> Create();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefListValue> Copy() = 0;
  // Grows with null values or shrinks to `size`.
  virtual bool SetSize(size_t size) = 0;
  virtual size_t GetSize() = 0;
  virtual bool Clear() = 0;
  virtual CefValueType GetType(size_t index) = 0;
  virtual bool GetBool(size_t index) = 0;
  virtual int GetInt(size_t index) = 0;
  virtual double GetDouble(size_t index) = 0;
  virtual CefString GetString(size_t index) = 0;
  // Setters grow the list as needed.
  virtual bool SetNull(size_t index) = 0;
  virtual bool SetBool(size_t index, bool value) = 0;
  virtual bool SetInt(size_t index, int value) = 0;
  virtual bool SetDouble(size_t index, double value) = 0;
  virtual bool SetString(size_t index, const CefString& value) = 0;
};


// Bytes held by value (a certificate's encoding). Safe on any thread; never changes.
class CefBinaryValue : public virtual CefBaseRefCounted {
 public:
  CEF_EXPORT static CefRefPtr<CefBinaryValue> Create(const void* data, size_t data_size);

  virtual bool IsValid() = 0;
  virtual bool IsOwned() = 0;
  virtual bool IsSame(CefRefPtr<CefBinaryValue> that) = 0;
  virtual bool IsEqual(CefRefPtr<CefBinaryValue> that) = 0;
  virtual CefRefPtr<CefBinaryValue> Copy() = 0;
  virtual const void* GetRawData() = 0;
  virtual size_t GetSize() = 0;
  // Copies up to `buffer_size` bytes from `data_offset` into `buffer`; returns how many.
  virtual size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) = 0;
};

#endif  // CEF_INCLUDE_CEF_VALUES_H_
