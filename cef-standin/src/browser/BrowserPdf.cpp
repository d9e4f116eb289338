// A browser's printing to PDF: the engine view writes the file, the client's callback hears the
// outcome on the UI thread.
#include <string>

#include "LogText.h"
#include "Runtime.h"
#include "browser/BrowserImpl.h"
#include "include/base/cef_logging.h"
#include "include/cef_task.h"

namespace cefstandin {

void BrowserImpl::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                             CefRefPtr<CefPdfPrintCallback> callback) {
  const std::string target = path.ToString();
  CefRefPtr<BrowserImpl> self(this);
  postUiTask([self, target, settings, callback] {
    auto finished = [target, callback](bool ok) {
      if (!ok)
        LOG(WARNING) << "PrintToPDF to " << logText(target) << " failed";
      if (callback)
        callback->OnPdfPrintFinished(CefString(target), ok);
    };
    if (self->closed || !self->view) {
      finished(false);
      return;
    }
    self->view->printToPdf(target, settings, finished);
  });
}

}  // namespace cefstandin
