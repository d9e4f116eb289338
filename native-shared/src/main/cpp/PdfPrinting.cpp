/*
 * Checks a host's request to print the current page to a PDF and hands it to CEF. checkPdfTarget
 * and checkPdfSettings throw std::invalid_argument with a reason before anything is sent, and
 * toCefPdfSettings copies the checked fields into CEF's record. A PdfCallback carries the host's
 * PdfDone into CEF, so the host hears the outcome once: from CEF's finish call, or from the
 * callback's destructor with kPdfPrintFailed when it is dropped unheard.
 */
#include "PdfPrinting.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "BrowserClient.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"

namespace tavrel {

const char kPdfPrintFailed[] =
    "printing to PDF failed: the page ranges select no page of the document, the file could not "
    "be written, or the browser closed";

namespace {

void requireNumber(double value, double low, double high, const char* name) {
  // NaN fails every comparison, so without the isfinite test it would pass both bounds. A scale of
  // 2.5 throws "scale must be a number from 0.100000 to 2.000000", because std::to_string gives
  // six decimals.
  if (!std::isfinite(value) || value < low || value > high) {
    throw std::invalid_argument(std::string(name) + " must be a number from " +
                                std::to_string(low) + " to " + std::to_string(high));
  }
}

// Digits at `at`, at most 9; false when there are none or more.
bool readPage(const std::string& text, size_t& at, long& page) {
  const size_t start = at;
  page = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    // Nine digits at most keep `page` below 10^9, inside even a 32-bit long. A tenth digit fails
    // the whole read, so "1234567890" is refused rather than wrapped.
    if (at - start == 9)
      return false;
    page = page * 10 + (text[at++] - '0');
  }
  return at > start;
}

void skipSpaces(const std::string& text, size_t& at) {
  while (at < text.size() && text[at] == ' ')
    ++at;
}

// "N", "N-M", "-M" or "N-", separated by commas; pages from 1, no range backwards.
bool pageRangesRead(const std::string& ranges) {
  size_t at = 0;
  skipSpaces(ranges, at);
  if (at == ranges.size())
    return true;
  while (true) {
    long first = 1;
    long last = 0;
    skipSpaces(ranges, at);
    const bool fromStart = at < ranges.size() && ranges[at] == '-';
    if (!fromStart && !readPage(ranges, at, first))
      return false;
    skipSpaces(ranges, at);
    bool toEnd = false;
    if (fromStart || (at < ranges.size() && ranges[at] == '-')) {
      ++at;
      skipSpaces(ranges, at);
      // A dash followed by nothing or by a comma means "N-", open to the end, when it follows a
      // number. As the range's first character it is a bare "-", which is refused.
      if (at == ranges.size() || ranges[at] == ',') {
        toEnd = !fromStart;
        if (fromStart)
          return false;  // "-" alone
      } else if (!readPage(ranges, at, last)) {
        return false;
      }
    } else {
      last = first;
    }
    // "0" and "0-3" fail on the first test, and "5-2" fails on the second. For "3-", first is 3
    // and toEnd is true, so last (still 0) is not compared.
    if (first < 1 || (!toEnd && last < first))
      return false;
    skipSpaces(ranges, at);
    if (at == ranges.size())
      return true;
    // Only a comma may follow a range, so "1;2" fails. A trailing comma, as in "1,", fails too,
    // because the loop then finds no page. Only the space character is skipped, so a tab is
    // refused.
    if (ranges[at++] != ',')
      return false;
  }
}

}  // namespace

void checkPdfSettings(const PdfSettings& s) {
  // Scale 0 means CEF's default and skips the range test.
  if (s.scale != 0)
    requireNumber(s.scale, 0.1, 2, "scale");
  requireNumber(s.paperWidth, 0, kMaxPaperInches, "paper width");
  requireNumber(s.paperHeight, 0, kMaxPaperInches, "paper height");
  if ((s.paperWidth > 0) != (s.paperHeight > 0))
    throw std::invalid_argument("paper width and height must be given together");
  if (s.marginType < PDF_PRINT_MARGIN_DEFAULT || s.marginType > PDF_PRINT_MARGIN_CUSTOM)
    throw std::invalid_argument("margin type must be 0 (default), 1 (none) or 2 (custom)");
  requireNumber(s.marginTop, 0, kMaxPaperInches, "top margin");
  requireNumber(s.marginRight, 0, kMaxPaperInches, "right margin");
  requireNumber(s.marginBottom, 0, kMaxPaperInches, "bottom margin");
  requireNumber(s.marginLeft, 0, kMaxPaperInches, "left margin");
  if (!pageRangesRead(s.pageRanges)) {
    throw std::invalid_argument(
        "page ranges must be pages from 1 or ranges like \"1-5, 8, 11-13\" (start not past end)");
  }
}

void checkPdfTarget(const std::string& path) {
  // The explicit length keeps the NUL in the set; built from the literal alone, the string would
  // end before it.
  if (path.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
    throw std::invalid_argument("PDF path holds a NUL or line break");
  namespace fs = std::filesystem;
  const fs::path target = fs::u8path(path);
  if (path.empty() || !target.is_absolute())
    throw std::invalid_argument("PDF path must be absolute");
  // The error_code overloads report failure instead of throwing. A target that cannot be examined
  // counts as no directory, and a parent that cannot be examined counts as missing. A target that
  // does not exist yet passes.
  std::error_code error;
  if (fs::is_directory(target, error))
    throw std::invalid_argument("PDF path names a directory");
  const fs::path directory = target.parent_path();
  if (!fs::is_directory(directory, error))
    throw std::invalid_argument("the PDF's directory does not exist");
#ifndef _WIN32
  // The write check runs only outside Windows; on Windows an unwritable directory shows only as a
  // failed print.
  if (access(directory.c_str(), W_OK) != 0)
    throw std::invalid_argument("the PDF's directory is not writable");
#endif
}

CefPdfPrintSettings toCefPdfSettings(const PdfSettings& s) {
  CefPdfPrintSettings cef;
  cef.landscape = s.landscape;
  cef.print_background = s.printBackground;
  cef.scale = s.scale;
  cef.paper_width = s.paperWidth;
  cef.paper_height = s.paperHeight;
  cef.prefer_css_page_size = s.preferCssPageSize;
  cef.margin_type = static_cast<cef_pdf_print_margin_type_t>(s.marginType);
  cef.margin_top = s.marginTop;
  cef.margin_right = s.marginRight;
  cef.margin_bottom = s.marginBottom;
  cef.margin_left = s.marginLeft;
  CefString(&cef.page_ranges) = s.pageRanges;
  cef.display_header_footer = s.displayHeaderFooter;
  CefString(&cef.header_template) = s.headerTemplate;
  CefString(&cef.footer_template) = s.footerTemplate;
  cef.generate_tagged_pdf = s.generateTaggedPdf;
  cef.generate_document_outline = s.generateDocumentOutline;
  return cef;
}

namespace {

class PdfCallback : public CefPdfPrintCallback {
 public:
  explicit PdfCallback(PdfDone done) : done(std::move(done)) {}
  // Dropped unheard (CEF shut down first): the host still hears the print ended.
  ~PdfCallback() override {
    if (done)
      done(false, kPdfPrintFailed);
  }
  void OnPdfPrintFinished(const CefString&, bool ok) override {
    if (done)
      done(ok, ok ? std::string() : kPdfPrintFailed);
    // Cleared after use, so the destructor does not report the same print a second time.
    done = nullptr;
  }

 private:
  PdfDone done;
  IMPLEMENT_REFCOUNTING(PdfCallback);
};

}  // namespace

void BrowserClient::printToPdf(const std::string& path, const PdfSettings& settings,
                               PdfDone done) {
  // The checks come first and throw to the caller, so bad input fails even with no browser open,
  // and `done` is not called when they throw.
  checkPdfTarget(path);
  checkPdfSettings(settings);
  // The path is the host's own choice, not page data; its length is enough here.
  VLOG(1) << "printToPdf (path of " << path.size() << " bytes)";
  CefRefPtr<CefBrowser> current = currentBrowser();
  if (!current) {
    done(false, "the browser is not open");
    return;
  }
  current->GetHost()->PrintToPDF(CefString(path), toCefPdfSettings(settings),
                                 new PdfCallback(std::move(done)));
}

}  // namespace tavrel
