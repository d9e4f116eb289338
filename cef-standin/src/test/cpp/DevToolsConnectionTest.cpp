// The chromium engine's self-contained parts, without Chromium: the DevTools pipe client against a
// scripted peer on a socket pair, error names and the engine process's command
// lines.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "chromium/DevToolsConnection.h"
#include "chromium/EngineProcess.h"
#include "chromium/NetErrors.h"

namespace cefstandin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Events seen by a handler, for the test thread to wait on.
struct EventLog {
  // The handler can be called on a thread other than the test's, so every read and write of events
  // goes through this lock.
  std::mutex lock;
  std::vector<std::string> events;

  // The closure captures this, so the log must outlive the connection's use of the handler. Each
  // entry reads "tag method params", for example "browser A {\"n\":1}", which lets one string
  // compare session, method and parameters at once.
  DevToolsConnection::EventHandler handler(const std::string& tag) {
    return [this, tag](const std::string& method, const json& params) {
      std::lock_guard<std::mutex> guard(lock);
      events.push_back(tag + " " + method + " " + params.dump());
    };
  }
  // Returns a copy taken under the lock, so the test can compare it while the handler keeps
  // appending.
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
  // Polls until at least count events have arrived and returns false if that takes longer than 10
  // seconds.
  bool waitFor(size_t count) {
    return tavrel::test::waitUntil([&] { return snapshot().size() >= count; }, {}, 10s);
  }
};

TEST(DevToolsConnectionTest, CommandsCarryIdsAndSessionsAndGetTheirAnswers) {
  ScriptedPeer peer;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.start();

  // call blocks until the answer or its timeout, so it runs on another thread while the test
  // thread plays the peer.
  auto answer = std::async(std::launch::async, [&] {
    return connection.call("Target.attachToTarget", {{"targetId", "T"}}, "", 10s);
  });
  json sent = peer.readMessage();
  EXPECT_EQ("Target.attachToTarget", sent["method"]);
  EXPECT_EQ("T", sent["params"]["targetId"]);
  // An empty session string addresses the browser itself, so the request carries no sessionId key
  // at all.
  EXPECT_FALSE(sent.contains("sessionId"));
  // The peer answers by copying the request's id, which is how the connection pairs this reply
  // with the waiting call.
  peer.writeMessage({{"id", sent["id"]}, {"result", {{"sessionId", "S1"}}}});
  EXPECT_EQ("S1", answer.get()["sessionId"]);

  // A protocol error reaches the caller with the protocol's message.
  auto refused = std::async(std::launch::async, [&] {
    return connection.call("Page.startScreencast", json::object(), "S1", 10s);
  });
  sent = peer.readMessage();
  EXPECT_EQ("S1", sent["sessionId"]);
  peer.writeMessage(
      {{"id", sent["id"]}, {"error", {{"code", -32000}, {"message", "Not attached"}}}});
  // An error object in the reply makes call throw a runtime_error whose text contains the
  // protocol's message.
  try {
    refused.get();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Not attached")) << e.what();
  }
}

TEST(DevToolsConnectionTest, MessagesSplitAndJoinedAnyWayAreDeliveredInOrder) {
  ScriptedPeer peer;
  EventLog log;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.setEventHandler("", log.handler("browser"));
  connection.setEventHandler("S", log.handler("S"));
  connection.start();

  // Each message on the pipe is its JSON text followed by one NUL byte, which is what ends a
  // message.
  std::string first = json({{"method", "A"}, {"params", {{"n", 1}}}}).dump() + '\0';
  std::string second =
      json({{"method", "B"}, {"sessionId", "S"}, {"params", {{"n", 2}}}}).dump() + '\0';
  // No handler is registered for session "unknown", and expected has no entry for C, so the
  // message is dropped rather than given to the browser handler. Message D has no params and is
  // delivered as {}.
  std::string third = json({{"method", "C"}, {"sessionId", "unknown"}}).dump() + '\0';
  std::string fourth = json({{"method", "D"}}).dump() + '\0';
  // One byte at a time, then three messages in one write.
  for (char c : first)
    peer.write(std::string(1, c));
  // The last three messages come in a single write, and the reader has to split them at each NUL.
  peer.write(second + third + fourth);
  // The wait is for three events because C never arrives.
  ASSERT_TRUE(log.waitFor(3));
  std::vector<std::string> expected = {"browser A {\"n\":1}", "S B {\"n\":2}", "browser D {}"};
  EXPECT_EQ(expected, log.snapshot());
}

TEST(DevToolsConnectionTest, LargeDataStringsArriveIntact) {
  ScriptedPeer peer;
  std::mutex lock;
  std::vector<json> received;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.setEventHandler("S", [&](const std::string&, const json& params) {
    std::lock_guard<std::mutex> guard(lock);
    received.push_back(params);
  });
  connection.start();

  // A 100000-byte string with a few different characters at known places, so a cut, shifted or
  // altered copy would not compare equal.
  std::string frame(100000, 'Q');
  frame[5] = '+';
  frame[99998] = '=';
  std::vector<json> cases = {
      // A screencast frame as Chromium sends it.
      {{"method", "Page.screencastFrame"},
       {"params", {{"data", frame}, {"metadata", {{"deviceWidth", 1280}}}, {"sessionId", 3}}},
       {"sessionId", "S"}},
      // An earlier small "data" elsewhere, then the large one.
      {{"method", "X"},
       {"params", {{"metadata", {{"data", "small"}}}, {"data", frame}}},
       {"sessionId", "S"}},
      // Escapes inside the string: parsed the ordinary way.
      {{"method", "Y"}, {"params", {{"data", frame + "\"\\/\n"}}}, {"sessionId", "S"}},
  };
  for (const json& message : cases)
    peer.writeMessage(message);
  // Waits until all three messages have been delivered, for at most 10 seconds.
  ASSERT_TRUE(tavrel::test::waitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return received.size() == cases.size();
      },
      {}, 10s));
  // Comparing by index also checks that delivery keeps the order in which the messages were sent.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i]["params"], received[i]) << i;

  // A begin-frame screenshot comes as a command's result.
  auto answer = std::async(std::launch::async, [&] {
    // A command scoped to session S whose result carries the same large string, so the result path
    // is checked as well as the event path.
    return connection.call("HeadlessExperimental.beginFrame", json::object(), "S", 10s);
  });
  json sent = peer.readMessage();
  json result = {{"hasDamage", true}, {"screenshotData", frame}};
  peer.writeMessage({{"id", sent["id"]}, {"result", result}, {"sessionId", "S"}});
  EXPECT_EQ(result, answer.get());
}

TEST(DevToolsConnectionTest, BadMessagesAreSkippedAndTheConnectionGoesOn) {
  ScriptedPeer peer;
  EventLog log;
  // The third constructor argument caps the size of an incoming message at 1000 bytes.
  DevToolsConnection connection(peer.takeClientEnd(), nullptr, /*maxMessageBytes=*/1000);
  connection.setEventHandler("", log.handler("browser"));
  connection.start();

  // Each entry is sent as its own NUL-ended message. Only E reaches the handler, with {} in place
  // of its array params; the rest are dropped without ending the connection. The 5000-byte entry
  // is over the cap, and the empty one is a bare NUL.
  const std::string bad[] = {
      "not json",
      "[1,2]",
      "{\"id\":\"seven\"}",
      "{\"no\":\"method\"}",
      "{\"method\":\"E\",\"params\":[1]}",  // params of the wrong shape: delivered empty
      "{\"id\":999,\"result\":{}}",         // nobody waits for it
      std::string(5000, 'x'),               // longer than the limit
      "",
  };
  for (const std::string& message : bad)
    peer.write(message + '\0');
  peer.writeMessage({{"method", "Good"}});
  // Two events are expected, E and Good, so Good arriving shows that every earlier bad message was
  // passed over.
  ASSERT_TRUE(log.waitFor(2));
  std::vector<std::string> expected = {"browser E {}", "browser Good {}"};
  EXPECT_EQ(expected, log.snapshot());
  EXPECT_TRUE(connection.isConnected());
}

TEST(DevToolsConnectionTest, PeerGoneFailsWaitingAndLaterCommands) {
  ScriptedPeer peer;
  std::atomic<int> disconnects{0};
  DevToolsConnection connection(peer.takeClientEnd(), [&] { ++disconnects; });
  connection.start();

  std::promise<std::string> waiting;
  // send reports through the callback, which gets the result and an error string; the error is
  // "disconnected" when the peer goes away before answering.
  connection.send("Browser.getVersion", json::object(), "",
                  [&](const json&, const std::string& error) { waiting.set_value(error); });
  // Reading the request first makes sure the command is in flight before the peer hangs up.
  peer.readMessage();
  peer.hangUp();
  auto error = waiting.get_future();
  ASSERT_EQ(std::future_status::ready, error.wait_for(10s));
  EXPECT_EQ("disconnected", error.get());
  // The disconnect callback given to the constructor has to run exactly once, even though both the
  // reader and the failed command see the loss.
  EXPECT_TRUE(connection.waitForDisconnect(10s));
  EXPECT_EQ(1, disconnects.load());
  EXPECT_FALSE(connection.isConnected());

  // Sending to a dead peer neither raises SIGPIPE nor loses the callback.
  std::string later;
  // later is checked right after send returns, with no wait, so on a dead connection the callback
  // runs before send returns.
  connection.send("Browser.close", json::object(), "",
                  [&](const json&, const std::string& e) { later = e; });
  EXPECT_EQ("disconnected", later);
  // A blocking call on a dead connection throws.
  EXPECT_THROW(connection.call("Browser.close", json::object(), "", 1s), std::runtime_error);
}

TEST(DevToolsConnectionTest, UnansweredCallTimesOutAndCloseFailsTheRest) {
  ScriptedPeer peer;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.start();
  // With no answer coming, call throws once its 50 ms timeout has passed.
  EXPECT_THROW(connection.call("Browser.getVersion", json::object(), "", 50ms), std::runtime_error);
  std::string error;
  connection.send("Target.getTargets", json::object(), "",
                  [&](const json&, const std::string& e) { error = e; });
  // error is checked right after close returns, so close runs the callbacks of commands still
  // waiting, with "disconnected".
  connection.close();
  EXPECT_EQ("disconnected", error);
}

TEST(DevToolsConnectionTest, InvalidUtf8InParametersIsReplacedNotFatal) {
  ScriptedPeer peer;
  DevToolsConnection connection(peer.takeClientEnd(), nullptr);
  connection.start();
  // The bytes 0xFF and 0xFE are not valid UTF-8. The message still goes out; only the valid prefix
  // is checked, not what stands in for those bytes.
  connection.send("Page.navigate", {{"url", std::string("http://a/\xff\xfe")}});
  json sent = peer.readMessage();
  EXPECT_EQ("Page.navigate", sent["method"]);
  EXPECT_EQ(0u, sent["params"]["url"].get<std::string>().find("http://a/"));
}

// netErrorCode accepts names with or without the "net::" prefix. Unknown names, empty text and
// free text all map to ERR_FAILED.
TEST(NetErrorsTest, DevToolsErrorTextsMapToCefCodes) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"net::ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
      {"net::ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
      {"net::ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND},
      {"net::ERR_ABORTED", ERR_ABORTED},
      {"ERR_INVALID_URL", ERR_INVALID_URL},
      {"net::ERR_CERT_AUTHORITY_INVALID", -202},
      {"net::ERR_SOMETHING_NEW", ERR_FAILED},
      {"", ERR_FAILED},
      {"Cannot navigate", ERR_FAILED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, netErrorCode(c.text)) << c.text;
}

TEST(EngineProcessTest, ChromiumRunsOnThePipeWithASandboxUnlessRoot) {
  // The fields are the binary, the profile directory and the device scale, which comes back as
  // "--force-device-scale-factor=2".
  ChromiumLaunch launch{"/opt/chromium/headless", "/tmp/profile", "2"};
  for (bool root : {false, true}) {
    std::vector<std::string> arguments = chromiumArguments(launch, root);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ("/opt/chromium/headless", arguments[0]);
    auto has = [&](const std::string& flag) {
      return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    for (const char* flag :
         {"--headless", "--remote-debugging-pipe", "--user-data-dir=/tmp/profile", "--disable-gpu",
          "--no-first-run", "--disable-background-networking", "--disable-component-update",
          "--disable-sync", "--disable-quic", "--force-device-scale-factor=2"})
      EXPECT_TRUE(has(flag)) << flag;
    // --no-sandbox is present exactly when root is true.
    EXPECT_EQ(root, has("--no-sandbox"));
    // No argument may mention a debugging port, so the only channel to the browser is the pipe.
    for (const std::string& argument : arguments)
      EXPECT_EQ(std::string::npos, argument.find("remote-debugging-port")) << argument;
    EXPECT_FALSE(has("--enable-begin-frame-control"));
  }
  // Begin-frame control adds two flags that the default launch leaves out.
  launch.beginFrameControl = true;
  std::vector<std::string> pulled = chromiumArguments(launch, false);
  for (const char* flag :
       {"--enable-begin-frame-control", "--run-all-compositor-stages-before-draw"})
    EXPECT_NE(pulled.end(), std::find(pulled.begin(), pulled.end(), flag)) << flag;
}

TEST(EngineProcessTest, HelperCommandLineReadsBack) {
  for (bool beginFrameControl : {false, true}) {
    // The profile path "/tmp/p x" contains a space, which checks that each value stays one whole
    // argv entry when read back.
    ChromiumLaunch launch{"/usr/lib/chromium/chromium-headless-shell", "/tmp/p x", "1.5",
                          beginFrameControl};
    std::vector<std::string> arguments = engineProcessArguments("/dist/tavrel-helper", launch);
    EXPECT_EQ("/dist/tavrel-helper", arguments[0]);
    EXPECT_EQ("--type=tavrel-engine", arguments[1]);
    // argv points into the strings in arguments, which must outlive it.
    std::vector<char*> argv;
    for (std::string& a : arguments)
      argv.push_back(&a[0]);
    ChromiumLaunch parsed;
    ASSERT_TRUE(parseEngineProcessArguments(static_cast<int>(argv.size()), argv.data(), parsed));
    EXPECT_EQ(launch.binary, parsed.binary);
    EXPECT_EQ(launch.userDataDir, parsed.userDataDir);
    EXPECT_EQ(launch.deviceScale, parsed.deviceScale);
    EXPECT_EQ(beginFrameControl, parsed.beginFrameControl);
    // The helper path and --type alone are not enough, so parsing fails.
    char* missing[] = {argv[0], argv[1]};
    EXPECT_FALSE(parseEngineProcessArguments(2, missing, parsed));
  }
}

TEST(EngineProcessTest, ChromiumEntryResolvesToAnExecutable) {
  namespace fs = std::filesystem;
  tavrel::test::TempDir dir;
  // An empty directory has no "chromium" entry, so resolving throws.
  EXPECT_THROW(resolveChromiumBinary(dir.str()), std::runtime_error);  // no entry

  fs::path real = dir / "real-chromium";
  std::ofstream(real) << "#!/bin/sh\n";
  // owner_all includes the owner's execute bit, which makes the script count as an executable.
  fs::permissions(real, fs::perms::owner_all);
  fs::create_symlink(real, dir / "chromium");
  // A "chromium" symlink resolves to the canonical path of the file it points to.
  EXPECT_EQ(fs::canonical(real).string(), resolveChromiumBinary(dir.str()));

  fs::remove(dir / "chromium");
  fs::create_directory(dir / "chromium");
  // When "chromium" is a directory it has to contain a browser binary; an empty one throws.
  EXPECT_THROW(resolveChromiumBinary(dir.str()), std::runtime_error);  // empty directory
  fs::copy_file(real, dir / "chromium" / "chrome-headless-shell");
  EXPECT_EQ(fs::canonical(dir / "chromium" / "chrome-headless-shell").string(),
            resolveChromiumBinary(dir.str()));

  fs::path plain = dir / "plain";
  fs::create_directory(plain);
  std::ofstream(plain / "chromium") << "not executable";
  // Read permission alone, with no execute bit, makes a plain "chromium" file unusable.
  fs::permissions(plain / "chromium", fs::perms::owner_read);
  EXPECT_THROW(resolveChromiumBinary(plain.string()), std::runtime_error);
}

TEST(EngineProcessTest, HelperThatCannotStartIsReportedAndProfileTreesAreRemoved) {
  try {
    // Constructing an EngineProcess for a helper that does not exist throws, and the message names
    // that path.
    EngineProcess process("/nonexistent/tavrel-helper", {"/nonexistent/tavrel-helper"});
    ADD_FAILURE() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("/nonexistent/tavrel-helper"))
        << e.what();
  }

  namespace fs = std::filesystem;
  std::string profile = makePrivateDirectory("tavrel-profile-test-");
  // The new directory grants every permission to its owner and none to anyone else.
  EXPECT_EQ(fs::perms::owner_all, fs::status(profile).permissions() & fs::perms::all);
  fs::create_directories(fs::path(profile) / "Default" / "Cache");
  std::ofstream(fs::path(profile) / "Default" / "Cache" / "data") << "x";
  tavrel::test::TempDir outside;
  std::ofstream(outside / "keep") << "x";
  // A link inside the profile points to a directory outside it.
  fs::create_symlink(outside.path(), fs::path(profile) / "link");
  std::string error;
  EXPECT_TRUE(removeDirectoryTree(profile, error)) << error;
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_TRUE(fs::exists(outside / "keep"));  // links are removed, not followed
  // A second removal fails because the tree is gone, and error names the path.
  EXPECT_FALSE(removeDirectoryTree(profile, error));
  EXPECT_NE(std::string::npos, error.find(profile));
}

}  // namespace
}  // namespace cefstandin
