// The browser core's printing to PDF: the settings and targets it refuses before anything is
// printed, and the outcome of a print through the stand-in's synthetic engine.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "BrowserClientFixture.h"
#include "PdfPrinting.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tavrel {
namespace clienttest {
namespace {

// Each case changes one field of a default PdfSettings, and checkPdfSettings must refuse it with
// std::invalid_argument before anything is printed.
TEST(PdfPrintingTest, RefusesSettingsNoPrintCouldUse) {
  struct Case {
    const char* what;
    void (*change)(PdfSettings&);
  };
  const Case bad[] = {
      {"scale too small", [](PdfSettings& s) { s.scale = 0.05; }},
      {"scale NaN", [](PdfSettings& s) { s.scale = std::nan(""); }},
      {"negative width", [](PdfSettings& s) { s.paperWidth = -1; s.paperHeight = 11; }},
      {"width without height", [](PdfSettings& s) { s.paperWidth = 8; }},
      {"huge paper", [](PdfSettings& s) { s.paperWidth = 1e9; s.paperHeight = 11; }},
      {"margin type", [](PdfSettings& s) { s.marginType = 3; }},
      {"negative margin", [](PdfSettings& s) { s.marginLeft = -0.5; }},
      {"infinite margin", [](PdfSettings& s) { s.marginTop = HUGE_VAL; }},
      {"backward range", [](PdfSettings& s) { s.pageRanges = "3-1"; }},
      {"page 0", [](PdfSettings& s) { s.pageRanges = "0"; }},
      {"trailing comma", [](PdfSettings& s) { s.pageRanges = "1,"; }},
      {"not a range", [](PdfSettings& s) { s.pageRanges = "two"; }},
      {"lone dash", [](PdfSettings& s) { s.pageRanges = "-"; }},
  };
  // A fresh PdfSettings for each case, so the one change under test is the only possible cause of
  // the refusal.
  for (const Case& c : bad) {
    PdfSettings settings;
    c.change(settings);
    EXPECT_THROW(checkPdfSettings(settings), std::invalid_argument) << c.what;
  }
  PdfSettings good;
  good.scale = 0.5;
  good.paperWidth = 11;
  good.paperHeight = 8.5;
  good.marginType = PDF_PRINT_MARGIN_CUSTOM;
  good.marginTop = 1;
  // Spaces around entries, an open end such as "7-" and an open start such as "-3" are accepted,
  // unlike the lone dash and the trailing comma refused above.
  good.pageRanges = " 1-2, 5 ,7-, -3";
  EXPECT_NO_THROW(checkPdfSettings(good));
  // The defaults pass on their own, so every refusal above comes from the changed field.
  EXPECT_NO_THROW(checkPdfSettings(PdfSettings()));
}

TEST(PdfPrintingTest, RefusesTargetsThatCannotBeWritten) {
  tavrel::test::TempDir dir;
  const std::string bad[] = {
      "",
      "relative.pdf",
      dir.str() + "/missing/page.pdf",
      dir.str(),  // a directory
      dir.str() + "/a\nb.pdf",
      dir.str() + "/a\rb.pdf",
      dir.str() + std::string("/a\0b.pdf", 8),
  };
  for (const std::string& path : bad)
    EXPECT_THROW(checkPdfTarget(path), std::invalid_argument) << path;
  EXPECT_NO_THROW(checkPdfTarget(dir.str() + "/page.pdf"));
#ifndef _WIN32
  // With only read and execute rights, the directory can still be searched but not written, so the
  // same target that passed above must now be refused.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
  // The effective user id decides this check, because a process running as root can still write
  // into the directory.
  if (geteuid() != 0) {  // root writes anywhere
    EXPECT_THROW(checkPdfTarget(dir.str() + "/page.pdf"), std::invalid_argument);
  }
  // Full owner rights are restored so the directory is writable again when the test ends.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
#endif
}

using PdfPrintingBrowserTest = BrowserClientTest;

TEST_F(PdfPrintingBrowserTest, PrintReportsItsOutcomeAndBadInputPrintsNothing) {
  CefRefPtr<RecordingRenderHandler> render(new RecordingRenderHandler());
  CefRefPtr<BrowserClient> client(new BrowserClient(render));
  ASSERT_TRUE(createBrowser(client, "https://example.test/a"));
  // A print is started only once the browser is ready and has painted at least once.
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  tavrel::test::TempDir out;

  struct Outcome {
    bool done = false;
    bool ok = false;
    std::string error;
  };
  // Starts one print, pumps the loop until its callback has set done, and returns what the
  // callback reported.
  auto print = [&](const std::string& path, const PdfSettings& settings) {
    Outcome outcome;
    client->printToPdf(path, settings, [&outcome](bool ok, const std::string& error) {
      outcome = {true, ok, error};
    });
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }));
    return outcome;
  };
  const std::string target = out.str() + "/page.pdf";
  EXPECT_TRUE(print(target, PdfSettings()).ok);
  EXPECT_TRUE(std::filesystem::exists(out.path() / "page.pdf"));

  // Ranges that read but select no page fail when printed, with the reason.
  PdfSettings second;
  second.pageRanges = "2";
  // This print fails through its callback with kPdfPrintFailed, and no file is left behind.
  const Outcome failed = print(out.str() + "/second.pdf", second);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, kPdfPrintFailed);
  EXPECT_FALSE(std::filesystem::exists(out.path() / "second.pdf"));

  // never must stay uncalled: a relative path or a backward range throws from printToPdf itself,
  // so no callback is ever queued.
  bool called = false;
  auto never = [&called](bool, const std::string&) { called = true; };
  EXPECT_THROW(client->printToPdf("page.pdf", PdfSettings(), never), std::invalid_argument);
  PdfSettings backwards;
  backwards.pageRanges = "2-1";
  EXPECT_THROW(client->printToPdf(target, backwards, never), std::invalid_argument);
  EXPECT_FALSE(called);

  client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return !client->isReady(); }));
  // After the browser closes, printToPdf still reports through its callback, with ok set to false.
  const Outcome closed = print(out.str() + "/closed.pdf", PdfSettings());
  EXPECT_FALSE(closed.ok);
}

}  // namespace
}  // namespace clienttest
}  // namespace tavrel
