/*
 * Turns CEF's page-range text into a sorted page list without repeats, writes a file through a
 * staging file so that it appears whole or not at all, and builds a minimal PDF of text pages.
 * textPagesPdf first lays out every object's body. It then appends the bodies in order, recording
 * each one's byte offset. Only after that does it write the cross-reference table and trailer that
 * point back at those offsets.
 */
#include "engine/PdfFile.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "engine/DownloadFiles.h"

namespace cefstandin {

namespace {

// Reads digits at `at` into `value` (at most 9 of them); false when there are none.
bool readNumber(const std::string& text, size_t& at, long& value) {
  const size_t start = at;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
         at - start < 9) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  // Ten or more digits fail: the loop stops after nine and the next character is still a digit, so
  // "1234567890" is refused rather than read as 123456789.
  return at > start && (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])));
}

void skipSpaces(const std::string& text, size_t& at) {
  while (at < text.size() && text[at] == ' ')
    ++at;
}

// Escapes the characters that delimit or escape a PDF literal string, and turns every byte outside
// printable ASCII, each UTF-8 byte included, into '?'.
std::string pdfText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c >= 0x20 && c < 0x7f) {
      out += c;
    } else {
      out += '?';
    }
  }
  return out;
}

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

bool selectPdfPages(const std::string& ranges, int pageCount, std::vector<int>& pages) {
  pages.clear();
  std::set<int> chosen;
  size_t at = 0;
  skipSpaces(ranges, at);
  // Empty or all-space text selects every page; with pageCount 0 that leaves none, so the result
  // is false.
  if (at == ranges.size()) {
    for (int page = 1; page <= pageCount; ++page)
      pages.push_back(page);
    return !pages.empty();
  }
  while (true) {
    skipSpaces(ranges, at);
    long first = 1;
    long last = 0;
    bool open = false;  // "4-": to the end
    if (at < ranges.size() && ranges[at] == '-') {
      ++at;
      skipSpaces(ranges, at);
      if (!readNumber(ranges, at, last))
        return false;
    } else {
      if (!readNumber(ranges, at, first))
        return false;
      last = first;
      skipSpaces(ranges, at);
      if (at < ranges.size() && ranges[at] == '-') {
        ++at;
        skipSpaces(ranges, at);
        if (at == ranges.size() || ranges[at] == ',')
          open = true;
        else if (!readNumber(ranges, at, last))
          return false;
      }
    }
    if (first < 1 || (!open && last < first))
      return false;
    // Clamping to pageCount drops pages past the end: "8-12" of 10 pages gives 8 to 10, while "12"
    // alone adds nothing, so the call fails unless another range adds a page.
    const long end = open ? pageCount : (last < pageCount ? last : pageCount);
    for (long page = first; page <= end; ++page)
      chosen.insert(static_cast<int>(page));
    skipSpaces(ranges, at);
    if (at == ranges.size())
      break;
    if (ranges[at] != ',')
      return false;
    ++at;
  }
  // The set sorts the pages and drops repeats: "3, 1-2, 2" gives 1, 2, 3.
  pages.assign(chosen.begin(), chosen.end());
  return !pages.empty();
}

std::string writeFileWhole(const std::string& path, const std::string& bytes) {
  StagingFile staging;
  // Each step runs only while the previous one returned "", so the first failure is the one
  // returned and commit follows only a full write.
  std::string error = staging.create(path);
  if (error.empty())
    error = staging.write(bytes.data(), bytes.size());
  if (error.empty())
    error = staging.commit();
  return error;
}

std::string textPagesPdf(const std::vector<std::string>& pageTexts,
                         double widthPoints,
                         double heightPoints) {
  // Objects: 1 catalog, 2 page tree, 3 font, then per page its page object and content stream.
  std::vector<std::string> objects;
  std::string kids;
  for (size_t i = 0; i < pageTexts.size(); ++i)
    kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                    std::to_string(pageTexts.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < pageTexts.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(widthPoints) + " " +
                      number(heightPoints) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string content = "BT /F1 12 Tf 36 " + number(heightPoints - 48) + " Td (" +
                                pdfText(pageTexts[i]) + ") Tj ET\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each offset is the byte position of its "N 0 obj" line, taken before appending, because the
    // xref table must point at it exactly.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    // Each entry is 20 bytes including its two-character line end, the fixed width xref tables
    // require, with the offset zero-padded to 10 digits.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace cefstandin
