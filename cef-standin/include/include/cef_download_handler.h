// Downloads of a browser's pages. Without a handler every download is cancelled.
#ifndef CEF_INCLUDE_CEF_DOWNLOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_DOWNLOAD_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_download_item.h"

// Chooses where a download goes; any thread, once. Released without Continue: the download is
// cancelled.
class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  // `download_path` is the full path of the finished file. An empty path, or `show_dialog` (there
  // is no dialog in a windowless browser), cancels the download.
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

// Controls a download in progress; any thread.
class CefDownloadItemCallback : public virtual CefBaseRefCounted {
 public:
  // Cancels the download; what was received is deleted.
  virtual void Cancel() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

class CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  // UI thread: whether a download of `url` may begin at all; true lets it go on to
  // OnBeforeDownload.
  virtual bool CanDownload(CefRefPtr<CefBrowser> browser,
                           const CefString& url,
                           const CefString& request_method) {
    return true;
  }
  // UI thread, once per download, before any of it is kept. Return true and execute `callback`,
  // now or later, to choose the target (or release it unexecuted to cancel); false cancels.
  virtual bool OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefDownloadItem> download_item,
                                const CefString& suggested_name,
                                CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  // UI thread: the download's state changed (bytes arrived, it completed, was cancelled or failed).
  // `download_item` is valid only during this call.
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefDownloadItem> download_item,
                                 CefRefPtr<CefDownloadItemCallback> callback) {}
};

#endif  // CEF_INCLUDE_CEF_DOWNLOAD_HANDLER_H_
