// Page text in the events tavrel-standalone sends its host is capped: a page's huge title and
// address arrive as their first 64 KiB, cut at a character boundary and marked, in lines the host
// can read.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "StandaloneHost.h"
#include "TempDir.h"
#include "TestSupport.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::StandaloneHost;
using testing::TempDir;

constexpr size_t kEventTextBytes = 64 * 1024;

TEST(StandalonePageTextTest, AHugeTitleAndAddressArriveCappedAtACharacter) {
  TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  // After what its handler uses: it goes first, joining the thread that runs the handler.
  StandaloneHost program(testing::standaloneProgram(), std::vector<std::string>{dir.str()});
  program.setRequestHandler([&](const std::string& command, const std::string& payload) {
    StandaloneHost::Reply reply;
    if (command == "browser_getViewRect_7")
      reply.body = "0,0,64,48";
    else if (command.rfind("browser_get", 0) == 0)
      reply.body = "null";
    if (command == "browser_onTitleChange_7" || command == "browser_onAddressChange_7") {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(command + "|" + payload);
      changed.notify_all();
    }
    return reply;
  });

  // The synthetic engine titles the page with its URL's `title` parameter: 100000 euro signs, the
  // 300000 bytes of UTF-8 three bytes each, in a URL of 900 KB (the program reads lines up to 1
  // MiB).
  std::string encoded;
  std::string decoded;
  for (int i = 0; i < 100000; ++i) {
    encoded += "%E2%82%AC";
    decoded += "\xE2\x82\xAC";
  }
  const std::string url = "https://example.test/big?title=" + encoded;
  const std::string bufferFile = dir.writeFile("frames-7", {});
  auto ok = [&](const std::string& command, const std::string& payload) {
    const auto response = program.request(command, payload);
    return response && !response->error;
  };
  ASSERT_TRUE(
      ok("browsercreate", "7|" + bufferFile + "|" + std::to_string(64 * 48 * 4) + "|" + url));
  ASSERT_TRUE(ok("browser_subscribe_7", "title,address"));
  ASSERT_TRUE(ok("cefstartmsgloop", ""));

  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return events.size() >= 2; }));
  // The cap falls inside a euro sign, which is left out whole; the cut is marked.
  const std::string title = decoded.substr(0, kEventTextBytes / 3 * 3) + "... (cut, 300000 bytes)";
  EXPECT_EQ(events, (std::vector<std::string>{
                        "browser_onAddressChange_7|" + url.substr(0, kEventTextBytes) +
                            "... (cut, " + std::to_string(url.size()) + " bytes)",
                        "browser_onTitleChange_7|" + title,
                    }));
  lock.unlock();
  program.sendRaw(":999|exit|\n");
  EXPECT_EQ(program.waitForExit(20s), std::optional<int>(0));
}

}  // namespace
}  // namespace tavrel
