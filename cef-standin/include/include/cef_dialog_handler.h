// The page's file choosers. Windowless browsers have no dialog of their own: the client chooses.
#ifndef CEF_INCLUDE_CEF_DIALOG_HANDLER_H_
#define CEF_INCLUDE_CEF_DIALOG_HANDLER_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_browser.h"

// The answer to one file chooser; either method may be called once, from any thread.
class CefFileDialogCallback : public virtual CefBaseRefCounted {
 public:
  // The chosen files (one for FILE_DIALOG_OPEN, FILE_DIALOG_OPEN_FOLDER and FILE_DIALOG_SAVE).
  virtual void Continue(const std::vector<CefString>& file_paths) = 0;
  // Nothing chosen.
  virtual void Cancel() = 0;
};

class CefDialogHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_file_dialog_mode_t FileDialogMode;

  // UI thread. The page opened a file chooser. `accept_filters` are the input's accept values (MIME
  // types such as "image/*" or extensions such as ".txt"); `accept_extensions` holds, for each
  // filter, its extensions separated by ';' (".jpg;.png" for "image/*"), and `accept_descriptions`
  // a description of the filter or an empty string (both have one entry per filter). Return true and execute `callback`, now
  // or later, to answer; false for the default behaviour, which in a windowless browser of this
  // runtime cancels the chooser.
  virtual bool OnFileDialog(CefRefPtr<CefBrowser> browser,
                            FileDialogMode mode,
                            const CefString& title,
                            const CefString& default_file_path,
                            const std::vector<CefString>& accept_filters,
                            const std::vector<CefString>& accept_extensions,
                            const std::vector<CefString>& accept_descriptions,
                            CefRefPtr<CefFileDialogCallback> callback) {
    return false;
  }
};

#endif  // CEF_INCLUDE_CEF_DIALOG_HANDLER_H_
