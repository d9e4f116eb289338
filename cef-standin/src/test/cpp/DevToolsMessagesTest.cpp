// The DevTools pipe client with what pages put into messages (half surrogate pairs in strings) and
// with handlers that refer to their own connection, against a peer on a socket pair.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/JsonFields.h"

namespace cefstandin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(DevToolsMessagesTest, LoneSurrogateEscapesBecomeReplacementCharacters) {
  struct Case {
    std::string text;
    std::string repaired;  // empty: left as it is
  } cases[] = {
      {R"({"t":"a\ud800b"})", R"({"t":"a\ufffdb"})"},            // high alone
      {R"({"t":"a\uDC00b"})", R"({"t":"a\ufffdb"})"},            // low alone, upper case
      {R"({"t":"\ud83d"})", R"({"t":"\ufffd"})"},                // high at the end
      {R"({"t":"\ud83d\ud83d\ude00"})", R"({"t":"\ufffd\ud83d\ude00"})"},  // high before a pair
      {R"({"t":"\ude00\ud83d"})", R"({"t":"\ufffd\ufffd"})"},    // the pair in the wrong order
      {R"({"t":"\ud83d\u0041"})", R"({"t":"\ufffd\u0041"})"},    // high before another escape
      {R"({"t":"\ud83d\ude00 \u00e9 \n"})", ""},                 // a pair and other escapes
      {R"({"t":"\\ud800"})", ""},                                 // an escaped backslash
      {R"({"t":"\\\ud800"})", R"({"t":"\\\ufffd"})"},            // ... then a lone escape
      {R"({"t":"\u12"})", ""},                                    // too short to be one
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(!c.repaired.empty(), replaceLoneSurrogateEscapes(text));
    EXPECT_EQ(c.repaired.empty() ? c.text : c.repaired, text);
    if (!c.repaired.empty()) {
      EXPECT_FALSE(json::parse(text, nullptr, false).is_discarded());
    }
  }
}

class DevToolsMessagesConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int sockets[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets));
    clientEnd = sockets[0];
    peerEnd = sockets[1];
  }
  void TearDown() override { ::close(peerEnd); }

  void write(const std::string& message) {
    const std::string bytes = message + std::string(1, '\0');
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(peerEnd, bytes.data(), bytes.size(), 0));
  }

  int clientEnd = -1;
  int peerEnd = -1;
};

// A title holding half a surrogate pair, as Chromium writes it, still arrives as an event.
TEST_F(DevToolsMessagesConnectionTest, AnEventWithALoneSurrogateArrives) {
  DevToolsConnection connection(clientEnd, nullptr);
  std::mutex lock;
  std::vector<std::string> titles;
  connection.setEventHandler("", [&](const std::string& method, const json& params) {
    std::lock_guard<std::mutex> guard(lock);
    titles.push_back(method + " " + stringField(params.value("targetInfo", json::object()), "title"));
  });
  connection.start();
  write(R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"title":"a\ud800b"}}})");
  write(R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"title":"\ud83d\ude00"}}})");
  ASSERT_TRUE(tavrel::test::waitUntil([&] {
    std::lock_guard<std::mutex> guard(lock);
    return titles.size() == 2;
  }, {}, 10s));
  EXPECT_EQ((std::vector<std::string>{"Target.targetInfoChanged a\xEF\xBF\xBD" "b",
                                      "Target.targetInfoChanged \xF0\x9F\x98\x80"}),
            titles);
}

// A page's route holds its connection (it acknowledges frames through it) and is stored in that
// connection: closing drops the routes, so the connection, its socket and whatever the routes hold
// go once nothing else refers to them, and no route can be added afterwards.
TEST_F(DevToolsMessagesConnectionTest, CloseDropsHandlersThatHoldTheConnection) {
  auto connection = std::make_shared<DevToolsConnection>(clientEnd, nullptr);
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> heldByHandler = held;
  connection->setEventHandler("session", [connection, held](const std::string&, const json&) {
    connection->send("Page.screencastFrameAck", json::object(), "session");
  });
  held.reset();
  connection->start();
  connection->close();
  connection->setEventHandler("late", [connection](const std::string&, const json&) {});
  std::weak_ptr<DevToolsConnection> weak = connection;
  connection.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(heldByHandler.expired());
  EXPECT_EQ(-1, ::fcntl(clientEnd, F_GETFD)) << "the socket is still open";
}

}  // namespace
}  // namespace cefstandin
