// What both engines share when printing to PDF: reading CEF's page ranges, writing the file whole,
// and (for the synthetic engine) a small PDF of text pages.
#ifndef TAVREL_STANDIN_ENGINE_PDFFILE_H_
#define TAVREL_STANDIN_ENGINE_PDFFILE_H_

#include <string>
#include <vector>

namespace cefstandin {

// The 1-based pages of a document of `pageCount` pages that `ranges` selects, in document order
// and each once, as CEF reads cef_pdf_print_settings_t.page_ranges ("1-5, 8, 11-13"; empty: all;
// "-3" is 1-3 and "4-" 4 to the end). Pages past the end are quietly dropped. False for text that
// does not read, a range whose start lies past its end, or no page left.
bool selectPdfPages(const std::string& ranges, int pageCount, std::vector<int>& pages);

// Writes `bytes` to `path` (absolute, UTF-8) through a staging file beside it, renamed on
// success: the file is whole or not there. "" or the reason it failed.
std::string writeFileWhole(const std::string& path, const std::string& bytes);

// A valid PDF of one page per text (printable ASCII; other bytes become "?"), each
// `widthPoints` x `heightPoints`, the text in Helvetica near the top left.
std::string textPagesPdf(const std::vector<std::string>& pageTexts,
                         double widthPoints,
                         double heightPoints);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_PDFFILE_H_
