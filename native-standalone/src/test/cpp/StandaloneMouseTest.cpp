// tavrel-standalone's mouse additions with this test as its host, on the synthetic engine (a 64 x
// 48 view: the right half is a titled link, the lower left a text field; SyntheticEngine.h):
// buttons and modifiers in the optional trailing fields, the edit command, and the opt-in tooltip,
// status and context-menu requests answered with "browser_answer_".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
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

constexpr int kSlotButtons = 1;
constexpr int kSlotLastClickCount = 17;
constexpr int kSlotLastModifiers = 18;
constexpr int kSlotTextLength = 28;
constexpr char kLink[] = "https%3a%2f%2fsynthetic.test%2flink";
constexpr char kPage[] = "https%3a%2f%2fexample.test%2f";

class StandaloneMouseTest : public ::testing::Test {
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
      if (command == "browser_onPaint_7")
        std::memcpy(dataRow, file.data(), std::min(file.size(), sizeof(dataRow)));
      else if (command.rfind("browser_get", 0) != 0 && command.rfind("browser_onLoad", 0) != 0 &&
               command.rfind("browser_onTitle", 0) != 0 &&
               command.rfind("browser_onAddress", 0) != 0)
        requests.push_back(command + "|" + payload);
      changed.notify_all();
      return reply;
    });
    bufferFile = dir.writeFile("frames-7", {});
    ASSERT_TRUE(ok("browsercreate", "7|" + bufferFile + "|" + std::to_string(64 * 48 * 4) +
                                        "|https://example.test/"));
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
  // Starts the loop and waits until the browser exists: input before that reaches nothing.
  void start() {
    ASSERT_TRUE(ok("cefstartmsgloop"));
    ASSERT_TRUE(test::waitUntil([&] {
      const auto response = program->request("browser_ready_7", "");
      return response && response->body == "true";
    }));
  }
  bool waitForSlot(int slot, int value) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] {
      return (dataRow[slot] & 0xFFFFFFu) == (static_cast<uint32_t>(value) & 0xFFFFFFu);
    });
  }
  // Waits for `count` requests and takes them.
  std::vector<std::string> take(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, 10s, [&] { return requests.size() >= count; });
    std::vector<std::string> taken;
    taken.swap(requests);
    return taken;
  }

  TempDir dir;
  std::string bufferFile;
  std::unique_ptr<StandaloneHost> program;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> requests;
  uint32_t dataRow[64] = {};
};

TEST_F(StandaloneMouseTest, ButtonsAndModifiersRideOnTheOptionalFields) {
  start();
  ASSERT_TRUE(ok("browser_evt-mouseclick_7", "5,6,f,2,2,2"));  // right, Shift
  ASSERT_TRUE(waitForSlot(kSlotLastModifiers, 2 | 64));
  EXPECT_TRUE(waitForSlot(kSlotButtons, 4));
  EXPECT_TRUE(waitForSlot(kSlotLastClickCount, 2));
  // The old move drags: the held right button comes with it.
  ASSERT_TRUE(ok("browser_evt-mousemove_7", "7,6,f"));
  ASSERT_TRUE(waitForSlot(kSlotLastModifiers, 64));
  ASSERT_TRUE(ok("browser_evt-mousewheel_7", "7,6,0,-120,4"));
  ASSERT_TRUE(waitForSlot(kSlotLastModifiers, 64 | 4));
  ASSERT_TRUE(ok("browser_evt-mouseclick_7", "7,6,t,1,2"));
  ASSERT_TRUE(ok("browser_evt-mousemove_7", "8,6,f,8"));
  ASSERT_TRUE(waitForSlot(kSlotLastModifiers, 8));
  EXPECT_EQ(failure("browser_evt-mouseclick_7", "1,1,f,1,3"), "mouse button must be 0, 1 or 2: 3");
  // Out of range is answered as an unknown command, as every number out of range is.
  EXPECT_EQ(failure("browser_evt-mousemove_7", "1,1,f,-1"), "no handler registered for command");
  EXPECT_EQ(failure("browser_edit_7", "bogus"),
            "unknown edit command \"bogus\" (known: undo, redo, cut, copy, paste, delete, "
            "selectall)");
  // A host that never subscribed heard nothing of the right click's menu or the link's tooltip.
  ASSERT_TRUE(ok("browser_evt-mousemove_7", "60,2,f"));
  ASSERT_TRUE(ok("browser_evt-mouseclick_7", "60,2,f,1,2"));
  ASSERT_TRUE(ok("browser_evt-mouseclick_7", "60,2,t,1,2"));
  ASSERT_TRUE(waitForSlot(kSlotButtons, 0));
  EXPECT_EQ(take(0), std::vector<std::string>{});
  ASSERT_TRUE(ok("cefquitmsgloop"));
}

TEST_F(StandaloneMouseTest, TooltipStatusAndAContextMenuAnsweredByTheHost) {
  ASSERT_TRUE(ok("browser_subscribe_7", "tooltip,status,contextmenu"));
  start();
  ASSERT_TRUE(ok("browser_evt-mousemove_7", "60,2,f"));
  EXPECT_EQ(take(2),
            (std::vector<std::string>{"browser_onTooltip_7|Synthetic link",
                                      "browser_onStatusMessage_7|https://synthetic.test/link"}));

  ASSERT_TRUE(ok("browser_evt-mouseclick_7", "60,2,f,1,2"));
  const std::vector<std::string> menu = take(1);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0], std::string("browser_onContextMenu_7|1|60,2,5,0,0,f|") + kLink + "||" + kPage +
                         "|" + kPage +
                         "|Synthetic%20link||50104,t,Copy%20link%20address|-1,f,|100,f,Back|"
                         "101,f,Forward|102,t,Reload");
  EXPECT_EQ(failure("browser_answer_7", "1|x|0|"), "accept must be t, k or f: x");
  ASSERT_TRUE(ok("browser_answer_7", "1|t|50104|"));
  // The link's address went to the clipboard: pasting it fills the field.
  ASSERT_TRUE(ok("browser_edit_7", "paste"));
  ASSERT_TRUE(waitForSlot(kSlotTextLength, 27));
  ASSERT_TRUE(ok("browser_edit_7", "undo"));
  ASSERT_TRUE(waitForSlot(kSlotTextLength, 0));

  // A menu left open is withdrawn when the browser closes.
  // (Leaving the link clears the tooltip and the status text first.)
  ASSERT_TRUE(ok("browser_evt-mouseclick_7", "5,40,f,1,2"));
  const std::vector<std::string> field = take(3);
  ASSERT_EQ(field.size(), 3u);
  EXPECT_EQ(field[0], "browser_onTooltip_7|");
  EXPECT_EQ(field[1], "browser_onStatusMessage_7|");
  // The field: editable, can redo the undone paste and paste again.
  EXPECT_EQ(field[2].rfind("browser_onContextMenu_7|2|5,40,33,0,18,t|||", 0), 0u) << field[2];
  ASSERT_TRUE(ok("browserclose", "7"));
  EXPECT_EQ(take(1), std::vector<std::string>{"browser_onQuestionWithdrawn_7|2"});
  EXPECT_EQ(failure("browser_edit_7", "copy"), "no handler registered for command");
  ASSERT_TRUE(ok("cefquitmsgloop"));
}

}  // namespace
}  // namespace tavrel
