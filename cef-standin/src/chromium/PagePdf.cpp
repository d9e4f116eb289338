// Printing a page to PDF: Page.printToPDF with the client's settings, its document read back as a
// DevTools stream (IO.read in pieces, so a document of any size arrives whole without one huge
// message) into a staging file beside the target, renamed once the stream ended.
#include <memory>
#include <string>
#include <vector>

#include "Runtime.h"
#include "chromium/ChromiumPage.h"
#include "chromium/FrameDecoding.h"
#include "chromium/JsonFields.h"
#include "engine/DownloadFiles.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// Bytes asked of the stream per IO.read.
constexpr int kReadBytes = 1 << 20;

// One print in progress. Its callbacks run on the reader thread, one after another; the outcome
// goes to the UI thread once. Dropped before it finished (the session closed, the command never
// went out), it reports a failure, so `done` always runs.
class PdfPrint : public std::enable_shared_from_this<PdfPrint> {
 public:
  PdfPrint(std::shared_ptr<DevToolsConnection> connection, EngineView::PdfDone done)
      : connection(std::move(connection)), done(std::move(done)) {}
  ~PdfPrint() { finish(false); }

  PdfPrint(const PdfPrint&) = delete;
  PdfPrint& operator=(const PdfPrint&) = delete;

  StagingFile file;
  std::string session;  // the page's, set as Page.printToPDF goes out

  // Page.printToPDF answered: the stream's handle, or an error.
  static void printed(const std::shared_ptr<PdfPrint>& self, const json& result,
                      const std::string& error) {
    const std::string handle = stringField(result, "stream");
    if (!error.empty() || handle.empty()) {
      LOG(WARNING) << "chromium engine: printing to PDF failed: "
                   << (error.empty() ? "no stream" : error);
      self->finish(false);
      return;
    }
    self->stream = handle;
    read(self);
  }

 private:
  static void read(const std::shared_ptr<PdfPrint>& self) {
    self->connection->send(
        "IO.read", {{"handle", self->stream}, {"size", kReadBytes}}, self->session,
        [self](const json& result, const std::string& error) { self->piece(result, error); });
  }

  void piece(const json& result, const std::string& error) {
    std::string failure = error;
    if (failure.empty()) {
      const std::string data = stringField(result, "data");
      if (result.value("base64Encoded", false)) {
        std::vector<uint8_t> bytes;
        if (!decodeBase64(data, bytes))
          failure = "the stream's base64 does not read";
        else if (!bytes.empty())
          failure = file.write(bytes.data(), bytes.size());
      } else if (!data.empty()) {
        failure = file.write(data.data(), data.size());
      }
    }
    if (!failure.empty()) {
      LOG(WARNING) << "chromium engine: reading the PDF failed: " << failure;
      closeStream();
      finish(false);
      return;
    }
    if (!result.value("eof", false)) {
      read(shared_from_this());
      return;
    }
    closeStream();
    failure = file.commit();
    if (!failure.empty())
      LOG(WARNING) << "chromium engine: " << failure;
    finish(failure.empty());
  }

  void closeStream() { connection->send("IO.close", {{"handle", stream}}, session); }

  void finish(bool ok) {
    if (!done)
      return;
    if (!ok)
      file.discard();
    EngineView::PdfDone report = std::move(done);
    done = nullptr;
    postUiTask([report, ok] { report(ok); });
  }

  const std::shared_ptr<DevToolsConnection> connection;
  EngineView::PdfDone done;  // empty once reported
  std::string stream;
};

// Page.printToPDF's parameters for CEF's settings (inches, as DevTools takes them).
json printParameters(const CefPdfPrintSettings& settings) {
  json params = {{"landscape", settings.landscape != 0},
                 {"printBackground", settings.print_background != 0},
                 {"preferCSSPageSize", settings.prefer_css_page_size != 0},
                 {"displayHeaderFooter", settings.display_header_footer != 0},
                 {"generateTaggedPDF", settings.generate_tagged_pdf != 0},
                 {"generateDocumentOutline", settings.generate_document_outline != 0},
                 {"transferMode", "ReturnAsStream"}};
  if (settings.scale > 0)
    params["scale"] = settings.scale;
  if (settings.paper_width > 0 && settings.paper_height > 0) {
    params["paperWidth"] = settings.paper_width;
    params["paperHeight"] = settings.paper_height;
  }
  if (settings.margin_type == PDF_PRINT_MARGIN_NONE) {
    for (const char* side : {"marginTop", "marginRight", "marginBottom", "marginLeft"})
      params[side] = 0;
  } else if (settings.margin_type == PDF_PRINT_MARGIN_CUSTOM) {
    params["marginTop"] = settings.margin_top;
    params["marginRight"] = settings.margin_right;
    params["marginBottom"] = settings.margin_bottom;
    params["marginLeft"] = settings.margin_left;
  }
  const std::string ranges = CefString(&settings.page_ranges).ToString();
  if (!ranges.empty())
    params["pageRanges"] = ranges;
  if (settings.display_header_footer) {
    params["headerTemplate"] = CefString(&settings.header_template).ToString();
    params["footerTemplate"] = CefString(&settings.footer_template).ToString();
  }
  return params;
}

}  // namespace

void ChromiumPage::printToPdf(const std::string& path, const CefPdfPrintSettings& settings,
                              EngineView::PdfDone done) {
  if (closed || engineDead) {
    done(false);
    return;
  }
  auto print = std::make_shared<PdfPrint>(context->connection, std::move(done));
  // The staging file first: an unwritable directory fails before the page is printed.
  const std::string error = print->file.create(path);
  if (!error.empty()) {
    LOG(WARNING) << "chromium engine: " << error;
    return;  // `print` goes here and reports the failure
  }
  // As sendOnSession, but the stream is read on the session the command went to.
  auto send = [this, print, params = printParameters(settings)] {
    print->session = sessionId;
    context->connection->send("Page.printToPDF", params, sessionId,
                              [print](const json& result, const std::string& failure) {
                                PdfPrint::printed(print, result, failure);
                              });
  };
  if (sessionReady)
    send();
  else
    waiting.push_back(send);
}

}  // namespace cefstandin
