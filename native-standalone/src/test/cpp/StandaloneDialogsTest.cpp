// tavrel-standalone's opt-in dialog and new-window requests, with this test as its host: dialogs
// asked and answered later with "browser_answer_", popups decided at once and made browsers of
// the host's choosing. The synthetic engine's page scripts and data row (SyntheticEngine.h) show
// what reached the page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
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

constexpr int kSlotHistoryLength = 34;
constexpr int kSlotDialogsAnswered = 36;
constexpr int kSlotLastDialogSuccess = 37;
constexpr int kSlotLastDialogInputHash = 38;
constexpr int kSlotPopupsTaken = 40;
constexpr int kSlotMessagesReceived = 41;
constexpr int kSlotDialogOpen = 43;
constexpr int kFrameBytes = 64 * 48 * 4;

uint32_t fnv1a(const std::string& text) {
  uint32_t hash = 0x811C9DC5u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x01000193u;
  }
  return hash;
}

// Plays the host of browser "7" (and the popups it lets the page open) in 64 x 48 views: records
// the program's requests and each browser's latest data row, and answers popups as `popupAnswer`
// says.
class StandaloneDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::make_unique<StandaloneHost>(testing::standaloneProgram(),
                                               std::vector<std::string>{dir.str()});
    popupFile = dir.writeFile("frames-8", {});
    program->setRequestHandler([this](const std::string& command, const std::string& payload) {
      StandaloneHost::Reply reply;
      const std::string id = command.substr(command.rfind('_') + 1);
      if (command.rfind("browser_getViewRect_", 0) == 0)
        reply.body = "0,0,64,48";
      else if (command.rfind("browser_get", 0) == 0)
        reply.body = "null";
      std::vector<uint8_t> file;
      if (command.rfind("browser_onPaint_", 0) == 0)
        file = TempDir::readFile(id == "7" ? bufferFile : popupFile);
      std::lock_guard<std::mutex> lock(mutex);
      if (command.rfind("browser_onBeforePopup_", 0) == 0)
        reply.body = popupAnswer;
      if (command.rfind("browser_onPaint_", 0) == 0) {
        std::vector<uint32_t>& row = dataRows[id];
        row.assign(64, 0);
        std::memcpy(row.data(), file.data(), std::min(file.size(), row.size() * 4));
      } else if (command.rfind("browser_get", 0) != 0) {
        requests.push_back(command + "|" + payload);
      }
      changed.notify_all();
      return reply;
    });
    bufferFile = dir.writeFile("frames-7", {});
    ASSERT_TRUE(ok("browsercreate", "7|" + bufferFile + "|" + std::to_string(kFrameBytes) +
                                        "|https://example.test/first"));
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

  bool waitForSlot(const std::string& id, int slot, int value) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] {
      auto it = dataRows.find(id);
      return it != dataRows.end() &&
             (it->second[slot] & 0xFFFFFFu) == (static_cast<uint32_t>(value) & 0xFFFFFFu);
    });
  }

  // Waits for a request starting with `prefix` and returns it (empty when none came).
  std::string waitForRequest(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex);
    std::string found;
    changed.wait_for(lock, 10s, [&] {
      for (const std::string& r : requests) {
        if (r.rfind(prefix, 0) == 0) {
          found = r;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::vector<std::string> takeRequests() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    taken.swap(requests);
    return taken;
  }

  TempDir dir;
  std::string bufferFile;
  std::string popupFile;
  std::unique_ptr<StandaloneHost> program;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> requests;
  std::map<std::string, std::vector<uint32_t>> dataRows;
  std::string popupAnswer = "cancel";
};

TEST_F(StandaloneDialogsTest, AHostThatNeverSubscribesKeepsTheDefaults) {
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_TRUE(waitForSlot("7", kSlotHistoryLength, 1));
  ASSERT_TRUE(ok("browser_execute-js_7", "confirm%3Asure%3F"));
  ASSERT_TRUE(waitForSlot("7", kSlotDialogsAnswered, 1));
  EXPECT_TRUE(waitForSlot("7", kSlotLastDialogSuccess, 0));
  ASSERT_TRUE(ok("browser_execute-js_7", "open%3Ahttps%3A%2F%2Fexample.test%2Fpopup"));
  ASSERT_TRUE(ok("browser_subscribe_7", "load"));  // a round trip after the script
  EXPECT_EQ(takeRequests(), std::vector<std::string>{});
}

TEST_F(StandaloneDialogsTest, DialogsAreAskedAndAnsweredLater) {
  ASSERT_TRUE(ok("browser_subscribe_7", "jsdialog"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_TRUE(waitForSlot("7", kSlotHistoryLength, 1));
  ASSERT_TRUE(ok("browser_execute-js_7", "prompt%3AName%7Cwho%3F%7CAnn"));
  const std::string asked = waitForRequest("browser_onJSDialog_7|");
  // questionId|type|origin|message|default, texts percent-encoded.
  ASSERT_EQ(asked.substr(asked.find('|', 21)),
            "|2|https%3a%2f%2fexample.test%2ffirst|Name|who%3f%7cAnn");
  const std::string id = asked.substr(21, asked.find('|', 21) - 21);
  ASSERT_TRUE(waitForSlot("7", kSlotDialogOpen, 1));
  std::this_thread::sleep_for(300ms);  // the page waits; the program goes on
  EXPECT_TRUE(ok("browser_evt-mousemove_7", "1,1,f"));
  EXPECT_TRUE(waitForSlot("7", kSlotDialogsAnswered, 0));
  ASSERT_TRUE(ok("browser_answer_7", id + "|t|0|B%C3%A9la"));
  ASSERT_TRUE(waitForSlot("7", kSlotDialogsAnswered, 1));
  EXPECT_TRUE(waitForSlot("7", kSlotLastDialogSuccess, 1));
  EXPECT_TRUE(waitForSlot("7", kSlotLastDialogInputHash, static_cast<int>(fnv1a("B\xC3\xA9la"))));
  // A second answer is late (ignored); an answer to a question never asked is an error.
  EXPECT_TRUE(ok("browser_answer_7", id + "|f|0|"));
  EXPECT_EQ(failure("browser_answer_7", "99|t|0|"), "no question 99 was asked by this browser");

  // A dialog whose page navigates away is withdrawn.
  takeRequests();
  ASSERT_TRUE(ok("browser_execute-js_7", "alert%3Abye"));
  const std::string alert = waitForRequest("browser_onJSDialog_7|");
  const std::string alertId = alert.substr(21, alert.find('|', 21) - 21);
  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test/second"));
  EXPECT_NE(waitForRequest("browser_onQuestionWithdrawn_7|" + alertId), "");
}

TEST_F(StandaloneDialogsTest, PopupsAreDecidedAtOnceAndBecomeTheHostsBrowsers) {
  ASSERT_TRUE(ok("browser_subscribe_7", "newwindow"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_TRUE(waitForSlot("7", kSlotHistoryLength, 1));

  // Cancel, then load here.
  ASSERT_TRUE(ok("browser_execute-js_7", "open%3Ahttps%3A%2F%2Fexample.test%2Fa%7Cwin%7Ct%7C1%2C2%2C300%2C200"));
  EXPECT_EQ(waitForRequest("browser_onBeforePopup_7|"),
            "browser_onBeforePopup_7|https%3a%2f%2fexample.test%2fa|win|t|5|1|2|300|200");
  {
    std::lock_guard<std::mutex> lock(mutex);
    popupAnswer = "here";
  }
  takeRequests();
  ASSERT_TRUE(ok("browser_execute-js_7", "open%3Ahttps%3A%2F%2Fexample.test%2Fb"));
  EXPECT_EQ(waitForRequest("browser_onBeforePopup_7|"),
            "browser_onBeforePopup_7|https%3a%2f%2fexample.test%2fb||f|3||||");
  ASSERT_TRUE(waitForSlot("7", kSlotHistoryLength, 2));
  EXPECT_TRUE(waitForSlot("7", kSlotPopupsTaken, 0));

  // A new browser "8" with the host's buffer file and subscription.
  {
    std::lock_guard<std::mutex> lock(mutex);
    popupAnswer = "new|8|" + popupFile + "|" + std::to_string(kFrameBytes) + "|newwindow";
  }
  takeRequests();
  ASSERT_TRUE(ok("browser_execute-js_7", "open%3Ahttps%3A%2F%2Fexample.test%2Fpopup"));
  EXPECT_NE(waitForRequest("browser_onAfterCreated_8|"), "");
  ASSERT_TRUE(waitForSlot("8", kSlotHistoryLength, 1));
  EXPECT_TRUE(waitForSlot("7", kSlotPopupsTaken, 1));
  EXPECT_EQ(ok("browser_ready_8"), true);
  ASSERT_TRUE(ok("browser_execute-js_8", "post%3Ahello"));
  EXPECT_TRUE(waitForSlot("7", kSlotMessagesReceived, 1));
  ASSERT_TRUE(ok("browser_execute-js_8", "close%3A"));
  EXPECT_NE(waitForRequest("browser_onBeforeClose_8|"), "");
  // The host then gives the id back; "8" can be used again.
  EXPECT_TRUE(ok("browserclose", "8"));

  // An answer that does not read cancels the popup; the opener goes on.
  {
    std::lock_guard<std::mutex> lock(mutex);
    popupAnswer = "new|9|" + dir.str() + "/missing/dir/file|16|";
  }
  ASSERT_TRUE(ok("browser_execute-js_7", "open%3Ahttps%3A%2F%2Fexample.test%2Fc"));
  ASSERT_TRUE(ok("browser_execute-js_7", "alert%3Ax"));
  EXPECT_TRUE(waitForSlot("7", kSlotDialogsAnswered, 1));
  EXPECT_TRUE(waitForSlot("7", kSlotPopupsTaken, 1));
  const auto ready = program->request("browser_ready_9", "");
  EXPECT_TRUE(ready && ready->error);
}

}  // namespace
}  // namespace tavrel
