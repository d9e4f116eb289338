// A snapshot of one download, valid during the callback that hands it over.
#ifndef CEF_INCLUDE_CEF_DOWNLOAD_ITEM_H_
#define CEF_INCLUDE_CEF_DOWNLOAD_ITEM_H_

#include <cstdint>

#include "include/cef_base.h"

class CefDownloadItem : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsInProgress() = 0;
  // The file is complete at GetFullPath().
  virtual bool IsComplete() = 0;
  virtual bool IsCanceled() = 0;
  virtual bool IsInterrupted() = 0;
  // Bytes per second, roughly.
  virtual int64_t GetCurrentSpeed() = 0;
  // -1 when the total size is unknown.
  virtual int GetPercentComplete() = 0;
  // 0 when unknown.
  virtual int64_t GetTotalBytes() = 0;
  virtual int64_t GetReceivedBytes() = 0;
  // The target path, empty until the client chose one.
  virtual CefString GetFullPath() = 0;
  // Unique per runtime.
  virtual uint32_t GetId() = 0;
  virtual CefString GetURL() = 0;
  virtual CefString GetOriginalUrl() = 0;
  // The file name the server or page suggests: outside input, never a path to trust.
  virtual CefString GetSuggestedFileName() = 0;
  virtual CefString GetContentDisposition() = 0;
  virtual CefString GetMimeType() = 0;
};

#endif  // CEF_INCLUDE_CEF_DOWNLOAD_ITEM_H_
