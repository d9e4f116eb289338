// The chromium engine's processes: Chromium lives under tavrel-helper and is gone after shutdown or
// after the death of the process that owned it; a crashed page or a dead Chromium recovers, off the
// UI thread, without leaving descriptors behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"

namespace {

using namespace chromiumtest;

// What the engine logs once the UI thread has heard that Chromium is up again.
constexpr char kRestarted[] = "chromium engine: Chromium restarted; reopening";

// The engine's processes, its restarts and what they leave behind.
class ChromiumRestartTest : public ChromiumEngineTest {};

TEST_F(ChromiumRestartTest, ChromiumRunsUnderTheHelperAndIsGoneAfterShutdown) {
  EngineProcesses processes = engineProcesses();
  ASSERT_NE(0, processes.helper);
  const pid_t helper = processes.helper;
  std::set<pid_t> engine = descendantsOf(helper);
  const pid_t browserProcess = processes.browser;
  ASSERT_NE(0, browserProcess);
  const std::string commandLine = commandLineOf(browserProcess);
  EXPECT_NE(std::string::npos, commandLine.find("--remote-debugging-pipe"));
  EXPECT_EQ(std::string::npos, commandLine.find("--remote-debugging-port"));
  auto profileAt = commandLine.find("--user-data-dir=");
  ASSERT_NE(std::string::npos, profileAt);
  fs::path profile =
      commandLine.substr(profileAt + 16, commandLine.find(' ', profileAt) - profileAt - 16);
  EXPECT_TRUE(fs::is_directory(profile));

  CefShutdown();
  initialized = false;
  engine.insert(helper);
  EXPECT_TRUE(pumpUntil([&] {
    for (pid_t pid : engine) {
      if (alive(pid))
        return false;
    }
    return true;
  })) << "processes left of the engine";
  EXPECT_FALSE(fs::exists(profile));
}

TEST_F(ChromiumRestartTest, DeathOfTheOwningProcessTakesChromiumAlong) {
  // The runtime of this process stays up; a forked child starts its own and dies abruptly.
  CefShutdown();
  initialized = false;
  int report[2];
  ASSERT_EQ(0, ::pipe(report));
  pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::close(report[0]);
    // The dead owner cannot remove its profile; keep it inside this test's directory.
    ::setenv("TMPDIR", extraction.str().c_str(), 1);
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    CefString(&settings.browser_subprocess_path) = (extraction / "tavrel-helper").string();
    CefString(&settings.resources_dir_path) = extraction.str();
    CefString(&settings.log_file) = (extraction / "owner.log").string();
    if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr))
      ::_exit(3);
    // Chromium starts off this thread: the owner dies once it is up.
    const fs::path ownerLog = extraction / "owner.log";
    if (!tavrel::test::waitUntil(
            [&] {
              for (const std::string& line : tavrel::test::readLines(ownerLog)) {
                if (line.find(kChromiumStarted) != std::string::npos)
                  return true;
              }
              return false;
            },
            [] { CefDoMessageLoopWork(); }, kWait))
      ::_exit(4);
    std::set<pid_t> engine = descendantsOf(::getpid());
    for (pid_t pid : engine) {
      ssize_t ignored = ::write(report[1], &pid, sizeof(pid));
      (void)ignored;
    }
    ::close(report[1]);
    ::raise(SIGKILL);
  }
  ::close(report[1]);
  std::set<pid_t> engine;
  pid_t pid;
  while (::read(report[0], &pid, sizeof(pid)) == sizeof(pid))
    engine.insert(pid);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(owner, ::waitpid(owner, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status))
      << "the owner failed to start its runtime: " << WEXITSTATUS(status);
  ASSERT_GE(engine.size(), 2u) << "helper and Chromium";
  EXPECT_TRUE(pumpUntil([&] {
    for (pid_t p : engine) {
      if (alive(p))
        return false;
    }
    return true;
  })) << "processes left of the dead owner's engine";
  // The engine process removed the dead owner's profile on its way out.
  auto profiles = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(extraction.path()))
      count += entry.path().filename().string().rfind("tavrel-chromium-", 0) == 0;
    return count;
  };
  EXPECT_TRUE(pumpUntil([&] { return profiles() == 0; })) << profiles() << " profiles left";
}

// Kills `pid` and waits until it is gone (a killed child of the engine is reaped by its parent).
void killAndWait(pid_t pid) {
  ASSERT_EQ(0, ::kill(pid, SIGKILL));
  ASSERT_TRUE(tavrel::test::waitUntil([&] { return !alive(pid); }, [] {}, kWait));
}

// A page whose renderer dies reports a load error and shows its next navigation.
TEST_F(ChromiumRestartTest, CrashedPageReportsALoadErrorAndRecoversOnItsNextNavigation) {
  const std::string url = writePage("page.html", testPage());
  CefRefPtr<RecordingClient> client = openLoaded(url);
  std::set<pid_t> renderers = engineProcesses().renderers;
  ASSERT_FALSE(renderers.empty());
  client->events.clear();
  for (pid_t renderer : renderers)
    killAndWait(renderer);
  ASSERT_TRUE(pumpUntil([&] { return client->sawPrefix("error:"); }));
  EXPECT_TRUE(client->saw("error:" + std::to_string(ERR_FAILED) + ":the page crashed:" + url))
      << client->events.front();

  client->events.clear();
  client->browser->GetMainFrame()->LoadURL(writePage("blue.html", testPage("#0000ff")));
  EXPECT_TRUE(pumpUntil([&] {
    return client->saw("end:200") && client->shows(150, 200, kBlue) && client->shows(50, 50, kRed);
  })) << std::hex
      << client->pixel(150, 200);
}

// A dead Chromium, whichever of its processes was killed, is started again and every browser
// shows its last page once more; browsers made after it work as before.
TEST_F(ChromiumRestartTest, DeadChromiumIsRestartedAndBrowsersShowTheirPagesAgain) {
  const std::string blue = writePage("blue.html", testPage("#0000ff"));
  CefRefPtr<RecordingClient> first = openLoaded(writePage("page.html", testPage()));
  CefRefPtr<RecordingClient> second = openLoaded(blue);
  size_t restarts = 0;
  for (bool killHelper : {false, true}) {
    SCOPED_TRACE(killHelper ? "engine process killed" : "Chromium's browser process killed");
    EngineProcesses before = engineProcesses();
    ASSERT_NE(0, before.browser);
    killAndWait(killHelper ? before.helper : before.browser);
    // Once this thread has heard of the new Chromium, every paint is of a new page.
    ++restarts;
    ASSERT_TRUE(pumpUntil([&] { return logCount(kRestarted) == restarts; }));
    EngineProcesses now = engineProcesses();
    EXPECT_TRUE(now.helper != 0 && now.helper != before.helper && now.browser != 0);
    first->frame.clear();
    second->frame.clear();
    first->paints = second->paints = 0;
    EXPECT_TRUE(pumpUntil([&] {
      return first->shows(150, 200, kGreen) && second->shows(150, 200, kBlue);
    })) << "paints "
        << first->paints << ", " << second->paints;
  }
  EXPECT_TRUE(logHas("chromium engine: Chromium has gone"));
  EXPECT_TRUE(logHas("chromium engine: restarting Chromium (attempt"));
  CefRefPtr<RecordingClient> third = openLoaded(blue);
  EXPECT_TRUE(third->shows(150, 200, kBlue));
}

// When Chromium cannot be started again, every browser, open or new, reports a load error.
TEST_F(ChromiumRestartTest, ChromiumThatCannotRestartFailsEveryBrowser) {
  const std::string url = writePage("page.html", testPage());
  CefRefPtr<RecordingClient> client = openLoaded(url);
  fs::remove(extraction / "tavrel-helper");
  client->events.clear();
  killAndWait(engineProcesses().browser);
  const std::string failure =
      "error:" + std::to_string(ERR_FAILED) + ":Chromium could not be restarted:";
  ASSERT_TRUE(pumpUntil([&] { return client->sawPrefix("error:"); }));
  EXPECT_TRUE(client->saw(failure + url)) << client->events.back();
  EXPECT_TRUE(logHas("chromium engine: Chromium could not be restarted"));

  CefRefPtr<RecordingClient> late = open(url);
  EXPECT_TRUE(pumpUntil([&] { return late->saw(failure + url); }));
  client->events.clear();
  client->browser->Reload();
  EXPECT_TRUE(pumpUntil([&] { return client->saw(failure + url); }));
}


// The descriptors this process holds open.
size_t openDescriptors() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Each restart ends the old Chromium's connection whole: its socket, its reader thread and the
// pages' routes, which refer to the connection they are stored in.
TEST_F(ChromiumRestartTest, RestartsLeaveNoDescriptorsBehind) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  const size_t before = openDescriptors();
  // Two restarts in a row: a third Chromium dying this soon would count as failing to restart.
  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    EngineProcesses old = engineProcesses();
    ASSERT_NE(0, old.browser);
    killAndWait(old.browser);
    ASSERT_TRUE(pumpUntil([&] { return logCount(kRestarted) == static_cast<size_t>(restart); }));
    client->frame.clear();
    client->paints = 0;
    ASSERT_TRUE(pumpUntil([&] { return client->shows(150, 200, kGreen); }));
  }
  EXPECT_TRUE(pumpUntil([&] { return openDescriptors() <= before; }, std::chrono::seconds(10)))
      << openDescriptors() << " descriptors open, " << before << " before the restarts";
}

// A Chromium that will not start (an engine process that never answers) is tried off the UI
// thread: the loop goes on meanwhile, and shutting down abandons the restart at once instead of
// waiting out each attempt's 30 s.
TEST_F(ChromiumRestartTest, ShutdownDuringAHangingRestartReturnsAtOnce) {
  CefRefPtr<RecordingClient> client = openLoaded(writePage("page.html", testPage()));
  const fs::path helper = extraction / "tavrel-helper";
  fs::remove(helper);
  std::ofstream(helper) << "#!/bin/sh\nexec sleep 600\n";
  fs::permissions(helper, fs::perms::owner_all);
  killAndWait(engineProcesses().browser);
  // The loop goes on while the attempt hangs: no pump waits for it (ending the dead Chromium on
  // this thread takes a moment; an attempt takes 30 s).
  std::chrono::steady_clock::duration longest{};
  auto timedPump = [&] {
    const auto start = std::chrono::steady_clock::now();
    CefDoMessageLoopWork();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  };
  ASSERT_TRUE(tavrel::test::waitUntil(
      [&] { return logHas("chromium engine: restarting Chromium (attempt"); }, timedPump, kWait));
  tavrel::test::waitUntil([] { return false; }, timedPump, std::chrono::seconds(2));
  EXPECT_LT(longest, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
      << " ms in one pump: the loop waited for the restart";
  EXPECT_FALSE(logHas("Chromium restarted"));
  EXPECT_FALSE(logHas("Chromium could not be restarted"));

  const auto start = std::chrono::steady_clock::now();
  CefShutdown();
  initialized = false;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // The engine process that never answered is gone with it.
  EXPECT_TRUE(tavrel::test::waitUntil([] { return descendantsOf(::getpid()).empty(); }, [] {},
                                      kWait));
}

// A Chromium that hangs on its first start (it never answers on its pipe) holds up neither
// CefInitialize, nor the loop, nor a shutdown, which would otherwise each wait out the 30 s start-up
// timeout; a browser made meanwhile waits for it and closes with the runtime.
TEST_F(ChromiumRestartTest, AHangingFirstStartHoldsUpNeitherInitialisationNorShutdown) {
  CefShutdown();
  initialized = false;
  const fs::path chromium = extraction / "chromium";
  const fs::path started = extraction / "fake-chromium-pid";
  fs::remove(chromium);
  std::ofstream(chromium) << "#!/bin/sh\necho $$ > " << started.string() << "\nexec sleep 600\n";
  fs::permissions(chromium, fs::perms::owner_all);

  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  };
  Clock::time_point start = Clock::now();
  initialize(false);
  EXPECT_LT(since(start), std::chrono::seconds(10));
  CefRefPtr<RecordingClient> client = open(writePage("page.html", testPage()));
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(started); })) << "the fake Chromium never ran";
  pumpFor(std::chrono::seconds(1));
  EXPECT_FALSE(client->sawPrefix("end:"));

  start = Clock::now();
  CefShutdown();
  initialized = false;
  EXPECT_LT(since(start), std::chrono::seconds(10)) << "shutdown waited for the start";
  EXPECT_FALSE(logHas("failed to start the rendering engine"));
  // The engine process and the Chromium that never answered are gone with it.
  EXPECT_TRUE(tavrel::test::waitUntil([] { return descendantsOf(::getpid()).empty(); }, [] {},
                                      kWait));
  const pid_t fake = std::stoi(tavrel::test::readFile(started));
  EXPECT_TRUE(tavrel::test::waitUntil([&] { return !alive(fake); }, [] {}, kWait));
}

// A Chromium that cannot start at all fails the browsers made meanwhile, and every later one,
// with a load error that says so.
TEST_F(ChromiumRestartTest, AFirstStartThatFailsFailsEveryBrowser) {
  CefShutdown();
  initialized = false;
  const fs::path chromium = extraction / "chromium";
  fs::remove(chromium);
  std::ofstream(chromium) << "#!/bin/sh\nexit 7\n";
  fs::permissions(chromium, fs::perms::owner_all);
  initialize(false);
  const std::string url = writePage("page.html", testPage());
  CefRefPtr<RecordingClient> early = open(url);
  const std::string failure =
      "error:" + std::to_string(ERR_FAILED) + ":Chromium could not be started:" + url;
  EXPECT_TRUE(pumpUntil([&] { return early->saw(failure); }));
  EXPECT_TRUE(logHas("failed to start the rendering engine"));
  CefRefPtr<RecordingClient> late = open(url);
  EXPECT_TRUE(pumpUntil([&] { return late->saw(failure); }));
}

}  // namespace
