// What the browser core tells a host about one download.
#ifndef TAVREL_NATIVE_SHARED_DOWNLOADSNAPSHOT_H_
#define TAVREL_NATIVE_SHARED_DOWNLOADSNAPSHOT_H_

#include <cstdint>

#include "include/cef_base.h"

namespace tavrel {

// A copy of a CefDownloadItem's state, taken on the UI thread; a plain value, safe anywhere.
struct DownloadSnapshot {
  uint32_t id = 0;
  CefString url;
  // From the page or server: outside input, never a path by itself.
  CefString suggestedName;
  CefString mimeType;
  // The target the application chose; empty until then.
  CefString fullPath;
  int64_t receivedBytes = 0;
  // -1 when unknown (CEF's 0 or less).
  int64_t totalBytes = -1;
  // -1 when unknown.
  int percentComplete = -1;
  bool inProgress = false;
  bool complete = false;
  bool canceled = false;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_DOWNLOADSNAPSHOT_H_
