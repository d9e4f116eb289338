// tavrel-standalone's page commands and opt-in page events, with this test as its host. The
// extraction directory has no `chromium` entry, so the synthetic engine's documented events and
// data row (SyntheticEngine.h) tell what reached the page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StandaloneHost.h"
#include "TempDir.h"
#include "TestSupport.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::StandaloneHost;
using testing::TempDir;

constexpr int kSlotScripts = 31;
constexpr int kSlotStopLoads = 32;
constexpr int kSlotHistoryIndex = 33;

// Plays the host of one browser "7" in a 64 x 48 view: records every request of the program and
// the data row of the latest frame.
class StandalonePageEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::make_unique<StandaloneHost>(testing::standaloneProgram(),
                                               std::vector<std::string>{dir.str()});
    program->setRequestHandler([this](const std::string& command, const std::string& payload) {
      StandaloneHost::Reply reply;
      if (command == "browser_getViewRect_7")
        reply.body = "0,0,64,48";
      else if (command.rfind("browser_get", 0) == 0)
        reply.body = "null";
      std::vector<uint8_t> file;
      if (command == "browser_onPaint_7")
        file = TempDir::readFile(bufferFile);
      std::lock_guard<std::mutex> lock(mutex);
      if (command == "browser_onPaint_7") {
        ++paints;
        std::memcpy(dataRow, file.data(), std::min(file.size(), sizeof(dataRow)));
      } else {
        requests.push_back(command + "|" + payload);
      }
      changed.notify_all();
      return reply;
    });
    bufferFile = dir.writeFile("frames-7", {});
    ASSERT_TRUE(ok("browsercreate", "7|" + bufferFile + "|" + std::to_string(64 * 48 * 4) +
                                        "|https://example.test/first?title=First"));
  }

  void TearDown() override {
    EXPECT_EQ(program->exitAndJoin(20s), std::optional<int>(0));
  }

  bool ok(const std::string& command, const std::string& payload = "") {
    const auto response = program->request(command, payload);
    return response && !response->error;
  }
  std::string failure(const std::string& command, const std::string& payload) {
    const auto response = program->request(command, payload);
    return response && response->error ? response->body : "(no error)";
  }

  // The program's requests other than paints since the last call, without their geometry
  // questions.
  std::vector<std::string> takeEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> events;
    for (const std::string& r : requests) {
      if (r.rfind("browser_get", 0) != 0)
        events.push_back(r);
    }
    requests.clear();
    return events;
  }

  // Waits until a frame shows `value` in data-row slot `slot`.
  bool waitForSlot(int slot, int value) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] {
      return paints > 0 && (dataRow[slot] & 0xFFFFFFu) == (static_cast<uint32_t>(value) & 0xFFFFFFu);
    });
  }

  // Waits until the program has sent a request starting with `prefix`.
  bool waitForRequest(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] {
      for (const std::string& r : requests) {
        if (r.rfind(prefix, 0) == 0)
          return true;
      }
      return false;
    });
  }

  TempDir dir;
  std::string bufferFile;
  std::unique_ptr<StandaloneHost> program;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> requests;
  uint32_t dataRow[64] = {};
  int paints = 0;
};

TEST_F(StandalonePageEventsTest, AHostThatNeverSubscribesGetsNoEventRequests) {
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_TRUE(waitForSlot(kSlotHistoryIndex, 0));
  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test/second"));
  ASSERT_TRUE(waitForSlot(kSlotHistoryIndex, 1));
  ASSERT_TRUE(ok("browser_evt-mousemove_7", "60,2,f"));  // over the link region
  ASSERT_TRUE(ok("browser_go-back_7"));
  ASSERT_TRUE(waitForSlot(kSlotHistoryIndex, 0));
  ASSERT_TRUE(ok("browser_load-url_7", "not a url"));
  ASSERT_TRUE(ok("browser_execute-js_7", "1"));
  ASSERT_TRUE(waitForSlot(kSlotScripts, 1));
  EXPECT_EQ(takeEvents(), std::vector<std::string>{});
}

TEST_F(StandalonePageEventsTest, SubscribedEventsArriveInOrderAndCommandsReachThePage) {
  // Subscribed before the loop runs, so even the first load is heard.
  ASSERT_TRUE(ok("browser_subscribe_7", "load,title,address,cursor"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  const std::string first = "https://example.test/first?title=First";
  ASSERT_TRUE(waitForRequest("browser_onLoadingState_7|f"));
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                              "browser_onLoadingState_7|t,f,f",
                              "browser_onAddressChange_7|" + first,
                              "browser_onLoadStart_7|",
                              "browser_onTitleChange_7|First",
                              "browser_onLoadEnd_7|200",
                              "browser_onLoadingState_7|f,f,f",
                          }));

  const std::string missing = test::fileUrl(tavrel::test::utf8Path(dir.file("missing,page.html")));
  ASSERT_TRUE(ok("browser_load-url_7", missing));
  ASSERT_TRUE(waitForRequest("browser_onLoadingState_7|f"));
  EXPECT_EQ(takeEvents(),
            (std::vector<std::string>{
                "browser_onLoadingState_7|t,t,f",
                "browser_onAddressChange_7|" + missing,
                "browser_onLoadError_7|-6,net::ERR_FILE_NOT_FOUND," + missing,
                "browser_onLoadingState_7|f,t,f",
            }));

  ASSERT_TRUE(ok("browser_go-back_7"));
  ASSERT_TRUE(waitForRequest("browser_onLoadingState_7|f"));
  const std::vector<std::string> back = takeEvents();
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(back[1], "browser_onAddressChange_7|" + first);
  EXPECT_EQ(back[5], "browser_onLoadingState_7|f,f,t");
  ASSERT_TRUE(ok("browser_go-forward_7"));
  ASSERT_TRUE(waitForRequest("browser_onLoadingState_7|f,t,f"));
  takeEvents();

  ASSERT_TRUE(ok("browser_evt-mousemove_7", "60,2,f"));
  ASSERT_TRUE(waitForRequest("browser_onCursorChange_7|"));
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"browser_onCursorChange_7|2"});

  // Scripts with line breaks and bars cross intact; a broken escape is refused before the page.
  ASSERT_TRUE(ok("browser_execute-js_7", "a%0Ab%7Cc"));
  ASSERT_TRUE(ok("browser_execute-js_7", "x%3D1|file%3A%2F%2F%2Fs.js|12"));
  EXPECT_EQ(failure("browser_execute-js_7", "x%zz"), "bad percent escape at 1");
  EXPECT_EQ(failure("browser_execute-js_7", "x|u|line"), "invalid stoi argument");
  ASSERT_TRUE(waitForSlot(kSlotScripts, 2));
  ASSERT_TRUE(ok("browser_stop-load_7"));
  ASSERT_TRUE(waitForSlot(kSlotStopLoads, 1));

  // An unknown name is refused and keeps the subscription; an empty one ends it.
  EXPECT_EQ(failure("browser_subscribe_7", "title,keys"),
            "unknown event \"keys\" (known: load, title, address, cursor, jsdialog, newwindow, filedialog, download, tooltip, status, contextmenu, query, popupwidget, ime, permission, auth, certificate, filetypes, drag, find)");
  ASSERT_TRUE(ok("browser_evt-mousemove_7", "2,2,f"));
  ASSERT_TRUE(waitForRequest("browser_onCursorChange_7|0"));
  takeEvents();
  ASSERT_TRUE(ok("browser_subscribe_7", ""));
  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test/third"));
  ASSERT_TRUE(waitForSlot(kSlotHistoryIndex, 2));
  EXPECT_EQ(takeEvents(), std::vector<std::string>{});

  // Closing removes the page commands with the others.
  ASSERT_TRUE(ok("browserclose", "7"));
  for (const char* command : {"browser_go-back_7", "browser_go-forward_7", "browser_stop-load_7",
                              "browser_execute-js_7", "browser_subscribe_7"}) {
    EXPECT_EQ(failure(command, ""), "no handler registered for command") << command;
  }
  ASSERT_TRUE(ok("cefquitmsgloop"));
}

}  // namespace
}  // namespace tavrel
