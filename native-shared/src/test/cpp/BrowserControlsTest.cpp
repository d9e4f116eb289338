// The browser core's controls of a whole browser through the stand-in's synthetic engine:
// DevTools method calls and events, and the arguments they refuse; hidden browsers.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClientFixture.h"
#include "DevToolsClient.h"

namespace tavrel {
namespace clienttest {
namespace {

using BrowserControlsTest = BrowserClientTest;

// Runs the message loop for `seconds`: long enough for a paint that should not come.
void pumpFor(double seconds) {
  // Runs for a fixed time rather than waiting on a condition, because callers expect nothing to
  // happen. The sleep keeps the poll from spinning.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    CefUtil::doMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Filled in by the result callback. done tells the pump the answer has arrived.
struct Answer {
  bool done = false;
  bool success = false;
  std::string json;
};

// The callback keeps a reference to answer, so each Answer must outlive any call still pending
// with it. The tests pump until done, or the call throws and files nothing.
DevToolsClient::ResultCallback into(Answer& answer) {
  return [&answer](bool success, const std::string& json) {
    answer = {true, success, json};
  };
}

TEST_F(BrowserControlsTest, DevToolsResultsErrorsAndEventsReachTheHost) {
  CefRefPtr<RecordingRenderHandler> render(new RecordingRenderHandler());
  CefRefPtr<BrowserClient> client(new BrowserClient(render));
  ASSERT_TRUE(createBrowser(client, "https://example.test/a"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));

  std::vector<std::string> events;
  client->setDevToolsEventHandler([&events](const std::string& method, const std::string& params) {
    events.push_back(method + " " + params);
  });
  Answer six, unknown, enable;
  // Three calls are in flight at once. Each returns a positive id at once, and its result comes
  // through its own callback while the loop is pumped.
  const int first = client->executeDevToolsMethod("Runtime.evaluate",
                                                  R"({"expression":"6*7"})", into(six));
  client->executeDevToolsMethod("Nope.never", "", into(unknown));
  client->executeDevToolsMethod("Page.enable", "{}", into(enable));
  ASSERT_TRUE(pumpUntil([&] { return six.done && unknown.done && enable.done; }));
  EXPECT_GT(first, 0);
  EXPECT_TRUE(six.success);
  EXPECT_NE(six.json.find("\"value\":42"), std::string::npos) << six.json;
  EXPECT_FALSE(unknown.success);
  // An unknown method fails with a JSON-RPC style error object. -32601 is JSON-RPC's "method not
  // found" code.
  EXPECT_EQ(unknown.json, R"({"code":-32601,"message":"'Nope.never' wasn't found"})");

  // After Page.enable, a navigation raises Page.frameNavigated with the main frame's id and new
  // URL.
  client->loadURL("https://example.test/b");
  ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0],
            R"(Page.frameNavigated {"frame":{"id":"main","url":"https://example.test/b"}})");

  // Events stop with the handler; a call pending when the browser closes fails.
  client->setDevToolsEventHandler(nullptr);
  client->loadURL("https://example.test/c");
  Answer late;
  client->executeDevToolsMethod("Browser.getVersion", "", into(late));
  client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return late.done; }));
  // Only the navigation to /b raised an event. The one to /c came after the handler was removed.
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(BrowserControlsTest, BadDevToolsArgumentsThrowAndSendNothing) {
  CefRefPtr<BrowserClient> client(new BrowserClient(new RecordingRenderHandler()));
  ASSERT_TRUE(createBrowser(client, "https://example.test/"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady(); }));
  // Empty names and names with a space, quote or newline are refused before anything is sent.
  // Empty params are accepted elsewhere, as "" is passed for Browser.getVersion.
  const char* const badMethods[] = {"", "Page enable", "Page.enable\"", "A.b\n"};
  for (const char* method : badMethods) {
    Answer answer;
    EXPECT_THROW(client->executeDevToolsMethod(method, "{}", into(answer)), std::invalid_argument)
        << method;
  }
  // Params must be exactly one JSON object. Arrays, bare strings, truncated input, trailing
  // tokens, trailing commas, leading zeros and raw control characters are all refused.
  const char* const badParams[] = {"[]", "{", "{\"a\":}", "{} {}", "{\"a\":1,}", "\"x\"",
                                   "{\"a\":01}", "{\"a\":\"\x01\"}"};
  for (const char* params : badParams) {
    Answer answer;
    EXPECT_THROW(client->executeDevToolsMethod("Page.enable", params, into(answer)),
                 std::invalid_argument)
        << params;
  }
  // Nothing was filed: a call made now is the next one and the only one pending.
  Answer version;
  client->executeDevToolsMethod("Browser.getVersion", "", into(version));
  ASSERT_TRUE(pumpUntil([&] { return version.done; }));
  EXPECT_TRUE(version.success) << version.json;
  client->closeBrowser();
  CefUtil::doMessageLoopWork();
}

TEST(JsonObjectTest, AcceptsObjectsOnly) {
  const char* const good[] = {"{}", " {\"a\" : [1, -2.5e+3, true, false, null, \"\\u00e9\\n\"]} ",
                              "{\"a\":{\"b\":{}}}"};
  for (const char* text : good) {
    std::string error;
    EXPECT_TRUE(isJsonObject(text, error)) << text << ": " << error;
  }
  std::string deep;
  // 600 unclosed openings: the error names the depth, not the truncation, so nesting depth is
  // checked before the end of the input is reached.
  for (int i = 0; i < 600; ++i)
    deep += "{\"a\":";
  std::string error;
  EXPECT_FALSE(isJsonObject(deep, error));
  EXPECT_NE(error.find("too deep"), std::string::npos) << error;
}

TEST_F(BrowserControlsTest, AHiddenBrowserPaintsNothingUntilShownAndBadFrameRatesAreRefused) {
  CefRefPtr<RecordingRenderHandler> render(new RecordingRenderHandler());
  CefRefPtr<BrowserClient> client(new BrowserClient(render));
  // Hidden before it exists: the browser starts hidden and paints nothing, whatever it loads.
  client->setHidden(true);
  client->setAudioMuted(true);
  ASSERT_TRUE(createBrowser(client, "https://example.test/a"));
  ASSERT_TRUE(pumpUntil([&] { return client->isReady(); }));
  client->loadURL("https://example.test/b");
  pumpFor(0.3);
  EXPECT_EQ(render->paints, 0);

  client->setHidden(false);
  ASSERT_TRUE(pumpUntil([&] { return render->paints > 0; }));
  const int shown = render->paints;
  client->setHidden(true);
  client->loadURL("https://example.test/c");
  pumpFor(0.3);
  // While hidden again, the load of /c adds no paint. Showing the browser brings the next paint.
  EXPECT_EQ(render->paints, shown);
  client->setHidden(false);
  ASSERT_TRUE(pumpUntil([&] { return render->paints > shown; }));

  // 0, 61 and -1 are refused with invalid_argument, while 10 below is accepted.
  for (int refused : {0, 61, -1})
    EXPECT_THROW(client->setFrameRate(refused), std::invalid_argument) << refused;
  client->setFrameRate(10);
  EXPECT_TRUE(client->audioMuted());
  client->closeBrowser();
}

}  // namespace
}  // namespace clienttest
}  // namespace tavrel
