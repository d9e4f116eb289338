// Time values as CEF passes them.
#ifndef CEF_INCLUDE_INTERNAL_CEF_TIME_H_
#define CEF_INCLUDE_INTERNAL_CEF_TIME_H_

#include <cstdint>

// Microseconds since the Windows epoch (1601-01-01 00:00 UTC), as Chromium's base::Time.
typedef struct _cef_basetime_t {
  int64_t val;
} cef_basetime_t;

#endif  // CEF_INCLUDE_INTERNAL_CEF_TIME_H_
