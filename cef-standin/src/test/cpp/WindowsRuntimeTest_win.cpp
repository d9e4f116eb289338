// What only the Windows build of the runtime does: CEF's logging macros beside <windows.h>, and the
// refusal of the Linux-only chromium engine.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "standin/testing.h"

namespace cefstandin {
namespace {

using tavrel::test::TempDir;

TEST(WindowsRuntimeTest, LogErrorKeepsItsSeverityAfterWindowsHeaders) {
  // <windows.h> defines ERROR as 0; the message must still be an ERROR, not INFO.
  std::vector<testing::LogRecord> records;
  testing::setLogCapture([&records](const testing::LogRecord& r) { records.push_back(r); });
  LOG(ERROR) << "after windows.h";
  testing::setLogCapture({});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].severity, 2);
  EXPECT_NE(records[0].formatted.find(":ERROR:WindowsRuntimeTest_win.cpp("), std::string::npos)
      << records[0].formatted;
}

TEST(WindowsRuntimeTest, ChromiumEntryFailsInitializeWithTheReason) {
  TempDir dir;
  std::ofstream(dir / "chromium") << "";
  CefSettings settings;
  CefString(&settings.log_file) = (dir / "debug.log").u8string();
  CefString(&settings.resources_dir_path) = dir.str();
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  const std::vector<std::string> lines = tavrel::test::logLinesWithMessage(
      dir / "debug.log", "failed to start the rendering engine: the chromium engine runs on Linux "
                         "only; " + dir.str() + " holds an entry named chromium");
  EXPECT_EQ(lines.size(), 1u) << tavrel::test::readFile(dir / "debug.log");
  // The runtime is not left half-started: a directory without the entry starts it.
  TempDir plain;
  CefString(&settings.log_file) = (plain / "debug.log").u8string();
  CefString(&settings.resources_dir_path) = plain.str();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  CefShutdown();
}

}  // namespace
}  // namespace cefstandin
