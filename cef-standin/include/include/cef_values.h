// Value containers; the system passes none, so only the names exist here.
#ifndef CEF_INCLUDE_CEF_VALUES_H_
#define CEF_INCLUDE_CEF_VALUES_H_

#include "include/cef_base.h"

class CefDictionaryValue : public virtual CefBaseRefCounted {
 public:
  virtual size_t GetSize() = 0;
};

#endif  // CEF_INCLUDE_CEF_VALUES_H_
