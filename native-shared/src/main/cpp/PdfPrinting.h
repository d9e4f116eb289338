// Printing a browser's page to a PDF file: the hosts' settings, checked before anything is sent,
// and CefBrowserHost::PrintToPDF's outcome with a reason.
#ifndef TAVREL_NATIVE_SHARED_PDFPRINTING_H_
#define TAVREL_NATIVE_SHARED_PDFPRINTING_H_

#include <functional>
#include <string>

#include "include/internal/cef_types_wrappers.h"

namespace tavrel {

// CefPdfPrintSettings as the hosts give them (texts UTF-8). Sizes in inches; 0 takes CEF's
// default (scale 1; letter paper, 8.5 x 11). marginType is cef_pdf_print_margin_type_t, the four
// margins counting only for PDF_PRINT_MARGIN_CUSTOM. pageRanges is one based ("1-5, 8, 11-13"),
// empty for every page.
struct PdfSettings {
  bool landscape = false;
  bool printBackground = false;
  double scale = 0;
  double paperWidth = 0;
  double paperHeight = 0;
  bool preferCssPageSize = false;
  int marginType = PDF_PRINT_MARGIN_DEFAULT;
  double marginTop = 0;
  double marginRight = 0;
  double marginBottom = 0;
  double marginLeft = 0;
  std::string pageRanges;
  bool displayHeaderFooter = false;
  std::string headerTemplate;
  std::string footerTemplate;
  bool generateTaggedPdf = false;
  bool generateDocumentOutline = false;
};

// The largest paper side and margin accepted, in inches (Chromium refuses larger pages).
constexpr double kMaxPaperInches = 200;

// Throws std::invalid_argument with the reason for settings no print could use: a scale, paper
// size or margin that is not a finite number in range (scale 0 or 0.1 to 2; paper sides 0 or
// above 0 up to kMaxPaperInches, both or neither; margins 0 up to kMaxPaperInches), an unknown
// margin type, page ranges that do not read (a range whose start lies past its end included).
// Ranges that read but select no page of the document fail only when printed.
void checkPdfSettings(const PdfSettings& settings);

// Throws std::invalid_argument unless `path` (UTF-8) can be the target of a print: absolute, free
// of NUL, CR and LF, not a directory, in an existing directory this process may write to.
void checkPdfTarget(const std::string& path);

// The CEF record for checked settings.
CefPdfPrintSettings toCefPdfSettings(const PdfSettings& settings);

// How a print ended: `ok`, or the reason it failed.
using PdfDone = std::function<void(bool ok, const std::string& error)>;

// The reason given for CEF's ok == false (CEF tells no more).
extern const char kPdfPrintFailed[];

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_PDFPRINTING_H_
