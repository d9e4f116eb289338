// The page's queries through tavrel-standalone, with this test as the host: the opt-in "query"
// subscription, answers through "browser_answer_", withdrawals, the line limit, and a host that
// never subscribes. The synthetic engine's query triggers stand for window.cefQuery and its title
// shows the answers (cef-standin/src/engine/SyntheticEngine.h).
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "StandaloneHost.h"
#include "TempDir.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::StandaloneHost;
using testing::TempDir;

std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Plays the host of browser "7"; records the program's requests other than geometry and paints.
class StandaloneQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::make_unique<StandaloneHost>(testing::standaloneProgram(),
                                               std::vector<std::string>{dir.str()});
    program->setRequestHandler([this](const std::string& command, const std::string& payload) {
      StandaloneHost::Reply reply;
      if (command == "browser_getViewRect_7")
        reply.body = "0,0,32,24";
      else if (command.rfind("browser_get", 0) == 0)
        reply.body = "null";
      if (command.rfind("browser_get", 0) != 0 && command != "browser_onPaint_7") {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(command + "|" + payload);
        changed.notify_all();
      }
      return reply;
    });
    const std::string buffer = dir.writeFile("frames-7", {});
    ASSERT_TRUE(ok("browsercreate",
                   "7|" + buffer + "|" + std::to_string(32 * 24 * 4) + "|https://example.test/q"));
  }

  void TearDown() override {
    EXPECT_EQ(program->exitAndJoin(20s), std::optional<int>(0));
  }

  bool ok(const std::string& command, const std::string& payload = "") {
    const auto response = program->request(command, payload);
    return response && !response->error;
  }

  // Runs the page's query trigger for `request` (sent to the page percent-encoded twice: once for
  // the trigger, once for the script command).
  bool query(const std::string& request, bool persistent = false) {
    return ok("browser_execute-js_7",
              percentEncode(std::string("cefQuery:") + (persistent ? "p:" : "o:") +
                            percentEncode(request)));
  }

  // Waits for the next request starting with `prefix`, takes it (and those before it) off the
  // list and returns its payload; "(none)" after the wait.
  std::string next(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex);
    std::string found = "(none)";
    changed.wait_for(lock, 20s, [&] {
      for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].rfind(prefix, 0) == 0) {
          found = requests[i].substr(prefix.size());
          requests.erase(requests.begin(), requests.begin() + static_cast<long>(i) + 1);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // The question id of the next query, checking its flag and request.
  std::string nextQuery(const std::string& request, bool persistent = false) {
    const std::string payload = next("browser_onQuery_7|");
    const size_t bar = payload.find('|');
    EXPECT_NE(bar, std::string::npos) << payload;
    if (bar == std::string::npos)
      return "0";
    EXPECT_EQ(payload.substr(bar + 1, 2), persistent ? "t|" : "f|");
    EXPECT_EQ(percentDecode(payload.substr(bar + 3)), request);
    return payload.substr(0, bar);
  }

  TempDir dir;
  std::unique_ptr<StandaloneHost> program;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> requests;
};

TEST_F(StandaloneQueriesTest, AnswersReachThePageAndLargeTextRoundTripsByteForByte) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title,query"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_EQ(next("browser_onTitleChange_7|"), "https://example.test/q");

  ASSERT_TRUE(query("ping | \xe2\x82\xac"));
  const std::string first = nextQuery("ping | \xe2\x82\xac");
  ASSERT_TRUE(ok("browser_answer_7", first + "|t|0|" + percentEncode("pong\n\xc3\xa9")));
  // The title event turns the line break into a space.
  EXPECT_EQ(next("browser_onTitleChange_7|"), "query 1 success: pong \xc3\xa9");

  ASSERT_TRUE(query("fail me"));
  const std::string second = nextQuery("fail me");
  ASSERT_TRUE(ok("browser_answer_7", second + "|f|404|" + percentEncode("not found")));
  EXPECT_EQ(next("browser_onTitleChange_7|"), "query 2 failure 404: not found");
  // Answered already: ignored, not an error.
  EXPECT_TRUE(ok("browser_answer_7", second + "|t|0|late"));

  // 256 KiB of two- and three-byte characters: both lines stay under the limit.
  std::string big;
  while (big.size() < 256 * 1024)
    big += "\xc3\xa9\xe2\x82\xac";
  // The script goes raw: only "%", "|" and line breaks need escapes, and encoding it twice
  // would pass the limit.
  ASSERT_TRUE(ok("browser_execute-js_7", "cefQuery:o:" + big));
  const std::string third = nextQuery(big);
  ASSERT_TRUE(ok("browser_answer_7", third + "|t|0|" + percentEncode(big)));
  // The page shows the answer in its title, which reaches the host capped at 64 KiB (cut at a
  // character) and marked: what arrives is the answer's start, whole characters only.
  std::string title = next("browser_onTitleChange_7|");
  const std::string whole = "query 3 success: " + big;
  const std::string marker = "... (cut, " + std::to_string(whole.size()) + " bytes)";
  ASSERT_GT(title.size(), marker.size());
  EXPECT_EQ(title.substr(title.size() - marker.size()), marker);
  title.resize(title.size() - marker.size());
  EXPECT_GT(title.size(), 64u * 1024 - 4);
  EXPECT_TRUE(whole.compare(0, title.size(), title) == 0) << "the title is not the answer's start";

  // A request whose line would pass the limit fails in the page with the reason. Its script is
  // sent with raw spaces (only "%" is an escape), which the query line encodes threefold.
  ASSERT_TRUE(ok("browser_execute-js_7", "cefQuery:o:" + std::string(400 * 1024, ' ')));
  const std::string refused = next("browser_onTitleChange_7|");
  EXPECT_EQ(refused.rfind("query 4 failure -2: query request too long for the protocol: ", 0), 0u)
      << refused.substr(0, 200);
  ASSERT_TRUE(ok("cefquitmsgloop"));
}

TEST_F(StandaloneQueriesTest, PersistentQueryAnswersInOrderAndIsWithdrawnByCancelAndNavigation) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title,query"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_EQ(next("browser_onTitleChange_7|"), "https://example.test/q");  // the page is there
  ASSERT_TRUE(query("ticks", true));
  const std::string id = nextQuery("ticks", true);
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(ok("browser_answer_7", id + "|k|0|" + std::to_string(i)));
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(next("browser_onTitleChange_7|"), "query 1 success: " + std::to_string(i));
  ASSERT_TRUE(ok("browser_execute-js_7", "cefQueryCancel%3A1"));
  EXPECT_EQ(next("browser_onQuestionWithdrawn_7|"), id);

  ASSERT_TRUE(query("open", true));
  const std::string open = nextQuery("open", true);
  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test/elsewhere"));
  EXPECT_EQ(next("browser_onQuestionWithdrawn_7|"), open);
  ASSERT_TRUE(ok("cefquitmsgloop"));
}

TEST_F(StandaloneQueriesTest, AHostThatNeverSubscribesToQueriesHearsNoneAndThePageGetsCefsFailure) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_EQ(next("browser_onTitleChange_7|"), "https://example.test/q");  // the page is there
  ASSERT_TRUE(query("anyone?"));
  EXPECT_EQ(next("browser_onTitleChange_7|query"), " 1 failure -1: The query has been canceled");
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::string& r : requests)
    EXPECT_EQ(r.find("Query"), std::string::npos) << r;
  ASSERT_TRUE(ok("cefquitmsgloop"));
}

}  // namespace
}  // namespace tavrel
