/*
 * Exercises CefUtil's start and stop of the runtime, its UI message loop and its log, along with
 * the path builder and the helper executable. Each runtime test makes a fresh temporary directory
 * and initializes there, so debug.log lands in it. It runs or pumps the loop on the test thread
 * and shuts down before the next start; log lines are then found by their message and checked
 * against one line format. Tasks reach the UI thread through CefPostTask wrapped in LambdaTask,
 * and the loop tests run under both runMessageLoop and repeated doMessageLoopWork.
 */
#include <atomic>
#include <functional>
#include <regex>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CefUtil.h"
#include "ChildProcess.h"
#include "TestSupport.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_task.h"

namespace tavrel {
namespace {

using test::logLinesWithMessage;
using test::TempDir;

// Runs a function on the UI thread.
class LambdaTask : public CefTask {
 public:
  // Holds any callable; the runtime calls Execute on the thread the task was posted to and then
  // drops its reference through the refcounting below.
  explicit LambdaTask(std::function<void()> fn) : fn_(std::move(fn)) {}
  void Execute() override { fn_(); }

 private:
  std::function<void()> fn_;
  IMPLEMENT_REFCOUNTING(LambdaTask);
};

// A whole log line: a bracketed header of four digits, a slash, six digits, a dot and six more
// digits, then the severity, then a .cpp file name of letters and underscores with its line number
// in parentheses, and the message after a space; verbose level 1 is tagged VERBOSE1.
const std::regex kLogLine(
    R"(^\[\d{4}/\d{6}\.\d{6}:(VERBOSE1|INFO|WARNING|ERROR|FATAL):[A-Za-z_]+\.cpp\(\d+\)\] .*$)");

TEST(CefUtilTest, InitializeLogsInitializedLineAndSecondInitializeFails) {
  TempDir dir;
  ASSERT_TRUE(CefUtil::initialize(dir.str()));
  const auto logFile = dir / "debug.log";
  auto lines = logLinesWithMessage(logFile, "CEF initialized");
  ASSERT_EQ(lines.size(), 1u);
  // The success line keeps the format and names CefUtil.cpp at INFO.
  EXPECT_TRUE(std::regex_match(lines[0], kLogLine)) << lines[0];
  EXPECT_NE(lines[0].find(":INFO:CefUtil.cpp("), std::string::npos) << lines[0];

  // A second start while the runtime runs is refused and writes no success line.
  EXPECT_FALSE(CefUtil::initialize(dir.str()));
  // The refused second call added no success line.
  EXPECT_EQ(logLinesWithMessage(logFile, "CEF initialized").size(), 1u);

  CefUtil::shutdown();
  EXPECT_EQ(logLinesWithMessage(logFile, "CEF shutdown...").size(), 1u);
  EXPECT_EQ(logLinesWithMessage(logFile, "CEF shutdown complete...").size(), 1u);
  // Every line written, start and stop alike, keeps the format.
  for (const std::string& line : test::readLines(logFile))
    EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
}

// Narrow text is UTF-8 on every platform: a Windows build that read it in the ANSI code page would
// look for another directory and fail to open debug.log.
TEST(CefUtilTest, InitializeWorksAgainAfterShutdownInANonAsciiDirectory) {
  // The directory name holds multi-byte UTF-8 sequences, so the log path must survive conversion
  // of non-ASCII text.
  TempDir dir("tavrel-Zo\xc3\xab-\xd0\x9f\xd1\x91\xd1\x82\xd1\x80-\xe6\x97\xa5-");
  ASSERT_TRUE(CefUtil::initialize(dir.str()));
  CefUtil::shutdown();
  ASSERT_TRUE(CefUtil::initialize(dir.str()));
  CefUtil::shutdown();
  // Both runs appended to the same debug.log, so two success lines are found.
  EXPECT_EQ(logLinesWithMessage(dir / "debug.log", "CEF initialized").size(), 2u);
}

TEST(CefUtilTest, QuitFromAnotherThreadEndsRunningLoopOnUiThread) {
  TempDir dir;
  ASSERT_TRUE(CefUtil::initialize(dir.str()));
  std::atomic<bool> started{false};
  std::thread::id ranOn;
  // The first task proves the loop is running and records which thread runs UI tasks.
  CefPostTask(TID_UI, new LambdaTask([&] {
                started = true;
                ranOn = std::this_thread::get_id();
              }));
  std::thread quitter([&] {
    // The quit is sent only after the first task ran, so it ends a loop that is already running.
    test::waitUntil([&] { return started.load(); });
    CefUtil::quitMessageLoop();
  });
  CefUtil::runMessageLoop();  // returns only once the quit has run on this thread
  quitter.join();
  EXPECT_TRUE(started);
  // Tasks posted to TID_UI ran on the test's own thread, the one that called runMessageLoop.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  CefUtil::shutdown();

  const auto logFile = dir / "debug.log";
  // One start line and one end line for the single loop run.
  EXPECT_EQ(logLinesWithMessage(logFile, "running message loop...").size(), 1u);
  EXPECT_EQ(logLinesWithMessage(logFile, "message loop ended").size(), 1u);
}

// A task failing as thread creation fails under a pids limit is logged; the loop (run or pumped)
// goes on with the next task and still ends on a quit.
TEST(CefUtilTest, AFailingTaskIsLoggedAndTheLoopGoesOn) {
  // Each pass is a full start, loop and stop: first with runMessageLoop, then pumped.
  for (const bool pump : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(CefUtil::initialize(dir.str()));
    bool ranAfter = false;
    CefPostTask(TID_UI, new LambdaTask([] {
                  // Throws the same error std::thread raises when no thread can be created; the
                  // loop must log its text and keep going.
                  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }));
    CefPostTask(TID_UI, new LambdaTask([&] {
                  ranAfter = true;
                  // Only the running loop needs a quit; the pumped loop returns after each round
                  // of work.
                  if (!pump)
                    CefQuitMessageLoop();
                }));
    if (pump)
      EXPECT_TRUE(test::waitUntil([&] { return ranAfter; }, [] { CefUtil::doMessageLoopWork(); }));
    else
      CefUtil::runMessageLoop();
    EXPECT_TRUE(ranAfter);
    // A second loop runs and quits as usual.
    CefPostTask(TID_UI, new LambdaTask([] { CefQuitMessageLoop(); }));
    CefUtil::runMessageLoop();
    CefUtil::shutdown();
    // The failure is logged once, with the system error's message text.
    EXPECT_EQ(logLinesWithMessage(dir / "debug.log", "UI task failed: Resource temporarily unavailable").size(), 1u);
  }
}

// Two threads post numbered tasks; each thread's tasks run on the UI thread in posting order.
TEST(CefUtilTest, TasksFromOtherThreadsRunOnUiThreadInOrderUnderRunAndPump) {
  for (const bool pump : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(CefUtil::initialize(dir.str()));
    // 500 tasks from each of two threads, 1000 in all.
    constexpr int kPerThread = 500;
    std::vector<std::pair<int, int>> ran;  // (thread, sequence); touched only on the UI thread
    bool offUiThread = false;
    const auto ui = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t) {
      // Captures t by value and the rest by reference; those references stay valid because the
      // posters are joined before the pass ends.
      posters.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          CefPostTask(TID_UI, new LambdaTask([&, t, i] {
                        offUiThread |= std::this_thread::get_id() != ui;
                        ran.emplace_back(t, i);
                        // In run mode the task that brings the count to 1000 quits the loop, so
                        // runMessageLoop returns only after every task ran.
                        if (!pump && ran.size() == 2 * kPerThread)
                          CefQuitMessageLoop();
                      }));
        }
      });
    }
    if (pump) {
      EXPECT_TRUE(test::waitUntil([&] { return ran.size() == 2 * kPerThread; },
                                  [] { CefUtil::doMessageLoopWork(); }));
    } else {
      CefUtil::runMessageLoop();
    }
    // Every task has run by now, so each poster has finished posting; join waits for the thread
    // itself to end.
    for (auto& p : posters)
      p.join();
    CefUtil::shutdown();
    ASSERT_EQ(ran.size(), 2u * kPerThread) << (pump ? "pump" : "run");
    EXPECT_FALSE(offUiThread);
    // Checks each thread's own order only: the two threads' tasks may interleave, but thread t's
    // numbers must appear as 0, 1, 2 and so on.
    int next[2] = {0, 0};
    for (const auto& [t, i] : ran)
      EXPECT_EQ(i, next[t]++) << "thread " << t;
  }
}

// Starts the runtime directly with CefSettings instead of CefUtil so each case can choose the log
// severity.
TEST(CefUtilTest, VerboseLinesAreWrittenOnlyAtVerboseSeverity) {
  struct Case {
    cef_log_severity_t severity;
    bool verboseWritten;
    bool infoWritten;
  };
  // VERBOSE writes all three lines, INFO and DEFAULT drop only the verbose line, WARNING keeps
  // only the warning line, which every case expects.
  const Case cases[] = {
      {LOGSEVERITY_VERBOSE, true, true},
      {LOGSEVERITY_INFO, false, true},
      {LOGSEVERITY_DEFAULT, false, true},
      {LOGSEVERITY_WARNING, false, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CefSettings settings;
    CefString(&settings.log_file) = tavrel::test::utf8Text((dir / "debug.log").u8string());
    settings.log_severity = c.severity;
    settings.windowless_rendering_enabled = true;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    VLOG(1) << "a verbose line";
    LOG(INFO) << "an info line";
    LOG(WARNING) << "a warning line";
    CefShutdown();
    const auto logFile = dir / "debug.log";
    const auto verbose = logLinesWithMessage(logFile, "a verbose line");
    EXPECT_EQ(verbose.size(), c.verboseWritten ? 1u : 0u) << "severity " << c.severity;
    if (!verbose.empty()) {
      // A VLOG(1) line carries the VERBOSE1 tag and the calling file's name.
      EXPECT_NE(verbose[0].find(":VERBOSE1:CefUtilTest.cpp("), std::string::npos) << verbose[0];
    }
    EXPECT_EQ(logLinesWithMessage(logFile, "an info line").size(), c.infoWritten ? 1u : 0u);
    EXPECT_EQ(logLinesWithMessage(logFile, "a warning line").size(), 1u);
  }
}

// The style alone picks the separator and the helper's name: Windows turns forward slashes into
// backslashes and adds .exe, POSIX keeps slashes. A trailing separator stays in resourcesDir but
// is not doubled in the joined paths, so "C:/cef/dist/" gives resources "C:\cef\dist\" and helper
// "C:\cef\dist\tavrel-helper.exe". An empty directory gives bare file names and an empty resources
// path.
TEST(CefPathsTest, BothStylesBuildTheFourPaths) {
  struct Case {
    std::u16string dir;
    PathStyle style;
    std::u16string helper, log, resources, locales;
  };
  const Case cases[] = {
      {u"C:/cef/dist", PathStyle::Windows, u"C:\\cef\\dist\\tavrel-helper.exe",
       u"C:\\cef\\dist\\debug.log", u"C:\\cef\\dist", u"C:\\cef\\dist\\locales"},
      {u"C:\\cef\\dist\\", PathStyle::Windows, u"C:\\cef\\dist\\tavrel-helper.exe",
       u"C:\\cef\\dist\\debug.log", u"C:\\cef\\dist\\", u"C:\\cef\\dist\\locales"},
      {u"C:/cef/dist/", PathStyle::Windows, u"C:\\cef\\dist\\tavrel-helper.exe",
       u"C:\\cef\\dist\\debug.log", u"C:\\cef\\dist\\", u"C:\\cef\\dist\\locales"},
      {u"", PathStyle::Windows, u"tavrel-helper.exe", u"debug.log", u"", u"locales"},
      {u"D:/\u00e4\u65e5", PathStyle::Windows, u"D:\\\u00e4\u65e5\\tavrel-helper.exe",
       u"D:\\\u00e4\u65e5\\debug.log", u"D:\\\u00e4\u65e5", u"D:\\\u00e4\u65e5\\locales"},
      {u"/opt/cef", PathStyle::Posix, u"/opt/cef/tavrel-helper", u"/opt/cef/debug.log",
       u"/opt/cef", u"/opt/cef/locales"},
      {u"/opt/cef/", PathStyle::Posix, u"/opt/cef/tavrel-helper", u"/opt/cef/debug.log",
       u"/opt/cef/", u"/opt/cef/locales"},
      {u"", PathStyle::Posix, u"tavrel-helper", u"debug.log", u"", u"locales"},
      {u"/tmp/\u00e4\u65e5", PathStyle::Posix, u"/tmp/\u00e4\u65e5/tavrel-helper",
       u"/tmp/\u00e4\u65e5/debug.log", u"/tmp/\u00e4\u65e5", u"/tmp/\u00e4\u65e5/locales"},
  };
  for (const Case& c : cases) {
    const CefPaths paths = buildCefPaths(c.dir, c.style);
    // Names the case in any failure message.
    const std::string where = CefString(c.dir).ToString();
    EXPECT_EQ(paths.browserSubprocessPath, c.helper) << where;
    EXPECT_EQ(paths.logFile, c.log) << where;
    EXPECT_EQ(paths.resourcesDir, c.resources) << where;
    EXPECT_EQ(paths.localesDir, c.locales) << where;
  }
}

// The helper hands its command line to CefExecuteProcess (on Windows the process's wide command
// line): no --type switch returns -1 at once; a type the runtime does not know ends with 1 and names
// it, non-ASCII included, on standard error.
TEST(HelperTest, ExitsWithWhatExecuteProcessReturnsForItsCommandLine) {
  // The test process has no --type switch, so CefExecuteProcess returns -1 at once.
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  };
  const Case cases[] = {
      {{}, -1, ""},
      {{"--no-type"}, -1, ""},
      {{"--type=Zo\xc3\xab-\xd0\x9f\xd1\x91\xd1\x82\xd1\x80"}, 1,
       "unsupported sub-process type: Zo\xc3\xab-\xd0\x9f\xd1\x91\xd1\x82\xd1\x80"},
  };
  // The helper's path comes from build-time macros: the distribution directory and the platform's
  // executable suffix.
  const std::string helper =
      std::string(TAVREL_DIST_DIR) + "/tavrel-helper" + TAVREL_EXECUTABLE_SUFFIX;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    test::ChildProcess child(helper, c.args);
    // Closes the child's standard input before reading, so the child sees the end of its input.
    child.closeInput();
    std::string error;
    char chunk[256];
    // Reads standard error until readError returns 0, and only then waits for the exit.
    for (size_t n; (n = child.readError(chunk, sizeof(chunk))) > 0;)
      error.append(chunk, n);
    // Waits up to 30 seconds; an empty result means the child did not exit in time.
    const std::optional<int> code = child.waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(code.has_value());
    // An exit code is 8 bits on POSIX and 32 on Windows.
    EXPECT_EQ(*code & 0xff, c.exitCode & 0xff);
    // Only the first line of standard error is compared; for the cases without a known type switch
    // that line is empty.
    EXPECT_EQ(error.substr(0, error.find_first_of("\r\n")), c.error);
  }
}

}  // namespace
}  // namespace tavrel
