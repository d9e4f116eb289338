// A Chromium that hangs on its first start (it never answers on its DevTools pipe) does not hold
// up "exit": the program ends well inside the engine's 30 s start-up timeout and takes the hung
// Chromium along.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "StandaloneHost.h"
#include "TempDir.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::StandaloneHost;
using testing::TempDir;

// Running (a zombie waiting for its reaper is not).
bool alive(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0)
      return line.find('Z') == std::string::npos;
  }
  return false;
}

TEST(StandaloneStartupTest, ExitDoesNotWaitForAChromiumThatHangsOnItsFirstStart) {
  TempDir dir;
  const fs::path started = fs::path(dir.str()) / "fake-chromium-pid";
  fs::create_symlink(fs::path(testing::distDir()) / "tavrel-helper",
                     fs::path(dir.str()) / "tavrel-helper");
  const fs::path chromium = fs::path(dir.str()) / "chromium";
  std::ofstream(chromium) << "#!/bin/sh\necho $$ > " << started.string() << ".part && mv "
                          << started.string() << ".part " << started.string()
                          << "\nexec sleep 600\n";
  fs::permissions(chromium, fs::perms::owner_all);

  StandaloneHost program(testing::standaloneProgram(), std::vector<std::string>{dir.str()});
  program.setRequestHandler([](const std::string& command, const std::string&) {
    StandaloneHost::Reply reply;
    if (command == "browser_getViewRect_7")
      reply.body = "0,0,64,48";
    else if (command.rfind("browser_get", 0) == 0)
      reply.body = "null";
    return reply;
  });
  const std::string bufferFile = dir.writeFile("frames-7", {});
  const auto created = program.request(
      "browsercreate", "7|" + bufferFile + "|" + std::to_string(64 * 48 * 4) + "|about:blank");
  ASSERT_TRUE(created && !created->error);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(started)) << "the fake Chromium never ran";
  std::string pidText;
  std::ifstream(started) >> pidText;
  const pid_t fake = std::stoi(pidText);

  const auto start = std::chrono::steady_clock::now();
  program.sendRaw(":999|exit|\n");
  // A bound on a hang (the start-up timeout is 30 s), not a speed target.
  EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  const auto gone = std::chrono::steady_clock::now() + 20s;
  while (alive(fake) && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(alive(fake)) << "the hung Chromium outlived the program";
}

}  // namespace
}  // namespace tavrel
