// The payload of "browser_print-pdf_": what reads, and what is refused before any print.
#include <string>

#include <gtest/gtest.h>

#include "PdfCommands.h"

namespace tavrel {
namespace {

const std::string kGood =
    "12|%2Ftmp%2Fa%7Cb.pdf|t|f|0.5|8.5|11|f|2|0.1|0.2|0.3|0.4|1-2%2C%205|t|%3Cb%3EH%3C%2Fb%3E||f|t";

TEST(PdfCommandsTest, ReadsEveryField) {
  const PdfRequest r = parsePdfRequest(kGood);
  EXPECT_EQ(r.requestId, 12u);
  EXPECT_EQ(r.path, "/tmp/a|b.pdf");
  EXPECT_TRUE(r.settings.landscape);
  EXPECT_FALSE(r.settings.printBackground);
  EXPECT_EQ(r.settings.scale, 0.5);
  EXPECT_EQ(r.settings.paperWidth, 8.5);
  EXPECT_EQ(r.settings.paperHeight, 11);
  EXPECT_EQ(r.settings.marginType, 2);
  EXPECT_EQ(r.settings.marginTop, 0.1);
  EXPECT_EQ(r.settings.marginLeft, 0.4);
  EXPECT_EQ(r.settings.pageRanges, "1-2, 5");
  EXPECT_TRUE(r.settings.displayHeaderFooter);
  EXPECT_EQ(r.settings.headerTemplate, "<b>H</b>");
  EXPECT_EQ(r.settings.footerTemplate, "");
  EXPECT_FALSE(r.settings.generateTaggedPdf);
  EXPECT_TRUE(r.settings.generateDocumentOutline);
}

TEST(PdfCommandsTest, RefusesPayloadsThatDoNotRead) {
  auto replaced = [](size_t field, const std::string& value) {
    std::string payload = kGood;
    size_t start = 0;
    for (size_t i = 0; i < field; ++i)
      start = payload.find('|', start) + 1;
    const size_t end = payload.find('|', start);
    return payload.replace(start, end - start, value);
  };
  const std::string bad[] = {
      "",
      "12|%2Ftmp%2Fa.pdf|t",             // too few fields
      kGood + "|t",                      // too many
      replaced(0, "x"),                  // request id
      replaced(0, "-1"),
      replaced(1, "%zz"),                // bad escape in the path
      replaced(4, "half"),               // scale
      replaced(5, "8.5in"),              // trailing text in a number
      replaced(9, ""),                   // empty margin
      replaced(13, "1%2"),               // cut escape in the ranges
  };
  for (const std::string& payload : bad)
    EXPECT_ANY_THROW(parsePdfRequest(payload)) << payload;
}

}  // namespace
}  // namespace tavrel
