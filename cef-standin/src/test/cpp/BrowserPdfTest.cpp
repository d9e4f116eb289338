// Printing to PDF in the stand-in: CEF's page ranges, and the synthetic engine's file written
// whole or not at all, with the callback hearing how it ended.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "engine/PdfFile.h"

namespace cefstandin {
namespace browsertest {
namespace {

TEST(PdfPagesTest, RangesSelectPagesAsCefReadsThem) {
  struct Case {
    const char* ranges;
    int pageCount;
    bool ok;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {"", 3, true, {1, 2, 3}},
      {"2", 3, true, {2}},
      {" 3 , 1-2 ,2", 5, true, {1, 2, 3}},  // document order, each once
      {"4-", 5, true, {4, 5}},
      {"-2", 5, true, {1, 2}},
      {"2-9", 3, true, {2, 3}},  // capped to the document
      {"7", 3, false, {}},       // nothing left to print
      {"3-1", 5, false, {}},
      {"0", 5, false, {}},
      {"1,", 5, false, {}},
      {"1--2", 5, false, {}},
      {"a", 5, false, {}},
      {"1;2", 5, false, {}},
      {"12345678901", 5, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> pages;
    EXPECT_EQ(selectPdfPages(c.ranges, c.pageCount, pages), c.ok) << c.ranges;
    if (c.ok) {
      EXPECT_EQ(pages, c.pages) << c.ranges;
    }
  }
}

class RecordingPdfCallback : public CefPdfPrintCallback {
 public:
  void OnPdfPrintFinished(const CefString& path, bool ok) override {
    finished = true;
    success = ok;
    this->path = path.ToString();
  }
  bool finished = false;
  bool success = false;
  std::string path;
  IMPLEMENT_REFCOUNTING(RecordingPdfCallback);
};

using BrowserPdfTest = BrowserTest;

std::string readWhole(const std::string& path) {
  std::ifstream in(tavrel::test::utf8Path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t filesIn(const std::filesystem::path& directory) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    count += entry.path().extension() != ".log";
  return count;
}

TEST_F(BrowserPdfTest, SyntheticPageIsWrittenWholeOrNotAtAll) {
  CefRefPtr<RecordingClient> client = openBrowser("https://example.test/print");
  auto print = [&](const std::string& path, const CefPdfPrintSettings& settings) {
    CefRefPtr<RecordingPdfCallback> callback(new RecordingPdfCallback());
    client->browser->GetHost()->PrintToPDF(CefString(path), settings, callback);
    EXPECT_TRUE(pumpUntil([&] { return callback->finished; }));
    EXPECT_EQ(callback->path, path);
    return callback->success;
  };

  const std::string target = dir.str() + "/page.pdf";
  CefPdfPrintSettings settings;
  ASSERT_TRUE(print(target, settings));
  std::string pdf = readWhole(target);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("/Count 1 "), std::string::npos);
  EXPECT_NE(pdf.find("(https://example.test/print)"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 612.00 792.00]"), std::string::npos);

  // Landscape swaps the sides; the file is replaced.
  settings.landscape = true;
  CefString(&settings.page_ranges) = "1";
  ASSERT_TRUE(print(target, settings));
  EXPECT_NE(readWhole(target).find("/MediaBox [0 0 792.00 612.00]"), std::string::npos);

  // Ranges with no page of the document, and a missing directory: nothing written, no staging
  // file left behind.
  CefString(&settings.page_ranges) = "2";
  EXPECT_FALSE(print(dir.str() + "/second.pdf", settings));
  CefString(&settings.page_ranges) = "";
  EXPECT_FALSE(print(dir.str() + "/missing/page.pdf", settings));
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace browsertest
}  // namespace cefstandin
