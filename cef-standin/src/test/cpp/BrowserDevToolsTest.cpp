// DevTools access of the stand-in's browsers on the synthetic engine: messages read, results and
// events handed to the observers, and the message parser.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "browser/DevToolsMessage.h"
#include "engine/SyntheticDevTools.h"
#include "include/cef_devtools_message_observer.h"

namespace cefstandin {
namespace browsertest {
namespace {

// Keeps each result as "id ok|error payload" and each event as "method params", so tests can
// compare whole strings. It also counts agent attaches.
class RecordingObserver : public CefDevToolsMessageObserver {
 public:
  void OnDevToolsMethodResult(CefRefPtr<CefBrowser>, int id, bool success, const void* result,
                              size_t size) override {
    results.push_back(std::to_string(id) + (success ? " ok " : " error ") +
                      std::string(static_cast<const char*>(result), size));
  }
  void OnDevToolsEvent(CefRefPtr<CefBrowser>, const CefString& method, const void* params,
                       size_t size) override {
    events.push_back(method.ToString() + " " + std::string(static_cast<const char*>(params), size));
  }
  void OnDevToolsAgentAttached(CefRefPtr<CefBrowser>) override { ++attached; }

  std::vector<std::string> results;
  std::vector<std::string> events;
  int attached = 0;

  IMPLEMENT_REFCOUNTING(RecordingObserver);
};

using BrowserDevToolsTest = BrowserTest;

// Passes the message bytes unchanged and returns whether the host accepted them; the test below
// shows a message that does not parse is refused.
bool send(CefRefPtr<CefBrowser> browser, const std::string& message) {
  return browser->GetHost()->SendDevToolsMessage(message.data(), message.size());
}

TEST_F(BrowserDevToolsTest, ResultsAndEventsReachTheObserverUntilItsRegistrationGoes) {
  CefRefPtr<RecordingClient> client = openBrowser("https://example.test/a");
  CefRefPtr<RecordingObserver> observer(new RecordingObserver());
  // The observer hears messages while this registration is held; releasing it further down
  // unsubscribes the observer.
  CefRefPtr<CefRegistration> registration =
      client->browser->GetHost()->AddDevToolsMessageObserver(observer);
  ASSERT_TRUE(registration);
  // Stays registered throughout: it tells when a later answer has come.
  CefRefPtr<RecordingObserver> witness(new RecordingObserver());
  CefRefPtr<CefRegistration> witnessRegistration =
      client->browser->GetHost()->AddDevToolsMessageObserver(witness);

  EXPECT_TRUE(send(client->browser,
                   R"({"id":7,"method":"Runtime.evaluate","params":{"expression":"6*7"}})"));
  EXPECT_TRUE(send(client->browser, R"({"id":8,"method":"No.such"})"));
  EXPECT_TRUE(send(client->browser, R"({"id":9,"method":"Page.enable"})"));
  // Three sends give three results in send order. An unknown method is accepted by the send and
  // answered with error -32601.
  ASSERT_TRUE(pumpUntil([&] { return observer->results.size() == 3; }));
  // The agent attached once, even though three messages were sent.
  EXPECT_EQ(observer->attached, 1);
  EXPECT_EQ(observer->results[0],
            R"(7 ok {"result":{"type":"number","value":42,"description":"42"}})");
  EXPECT_EQ(observer->results[1], R"(8 error {"code":-32601,"message":"'No.such' wasn't found"})");
  EXPECT_EQ(observer->results[2], "9 ok {}");

  // Page.enable was sent earlier, so this navigation is expected to produce a Page.frameNavigated
  // event.
  client->browser->GetMainFrame()->LoadURL("https://example.test/b");
  ASSERT_TRUE(pumpUntil([&] { return !observer->events.empty(); }));
  EXPECT_EQ(observer->events[0],
            R"(Page.frameNavigated {"frame":{"id":"main","url":"https://example.test/b"}})");

  // The observer's registration is released here, and one pass of message loop work runs before
  // the next send.
  registration = nullptr;
  CefDoMessageLoopWork();
  EXPECT_TRUE(send(client->browser, R"({"id":10,"method":"Page.disable"})"));
  // The witness already holds the results for ids 7, 8 and 9. Reaching 4 means the answer to id 10
  // has been delivered, so the dropped observer would have heard it by now.
  ASSERT_TRUE(pumpUntil([&] { return witness->results.size() == 4; }));
  EXPECT_EQ(observer->results.size(), 3u) << "an observer whose registration went hears nothing";
  client->browser->GetHost()->CloseBrowser(true);
  pumpUntil([&] { return client->beforeClose > 0; });
}

TEST_F(BrowserDevToolsTest, AScreenshotResultComesWholeAndBadMessagesAreRefused) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  // The view rect sets the screenshot size: 1280 * 720 * 4 = 3,686,400 bytes, whose base64 is
  // 4,915,200 characters.
  client->render->viewRect = CefRect(0, 0, 1280, 720);
  openBrowser("https://example.test/", client);
  CefRefPtr<RecordingObserver> observer(new RecordingObserver());
  CefRefPtr<CefRegistration> registration =
      client->browser->GetHost()->AddDevToolsMessageObserver(observer);

  // Truncated JSON and a call without an id are refused at send time and produce no result.
  EXPECT_FALSE(send(client->browser, "{\"id\":1,"));
  EXPECT_FALSE(send(client->browser, R"({"method":"Page.enable"})"));
  EXPECT_TRUE(send(client->browser, R"({"id":2,"method":"Page.captureScreenshot"})"));
  ASSERT_TRUE(pumpUntil([&] { return !observer->results.empty(); }));
  // Exactly one result arrives, so neither refused message was answered.
  ASSERT_EQ(observer->results.size(), 1u);
  const std::string expected =
      "2 ok {\"data\":\"" + synthetic::screenshotData(size_t{1280} * 720 * 4) + "\"}";
  // The sizes are compared first, and equality is checked through EXPECT_TRUE, so a failure does
  // not print a string several megabytes long.
  EXPECT_EQ(observer->results[0].size(), expected.size());
  EXPECT_TRUE(observer->results[0] == expected);
  client->browser->GetHost()->CloseBrowser(true);
  pumpUntil([&] { return client->beforeClose > 0; });
}

// The cases cover the rules: params default to "{}", key order and whitespace do not matter, and
// params keep their raw JSON text, escaped quotes included. A call is refused when params is not
// an object, the id is not a number, the method is missing, text follows the object, the JSON is
// invalid or the top level is an array.
TEST(DevToolsMessageTest, ReadsCallsAndRefusesWhatIsNotOne) {
  struct Case {
    const char* message;
    bool reads;
    int id;
    const char* method;
    const char* params;
  };
  const Case cases[] = {
      {R"({"id":1,"method":"A.b"})", true, 1, "A.b", "{}"},
      {R"( { "method" : "A.b" , "params" : {"x":[1,2.5e3,"\"}",null]}, "id" : 3 } )", true, 3,
       "A.b", R"({"x":[1,2.5e3,"\"}",null]})"},
      {R"({"id":1,"method":"A.b","params":[1]})", false, 0, "", ""},
      {R"({"id":"1","method":"A.b"})", false, 0, "", ""},
      {R"({"id":1})", false, 0, "", ""},
      {R"({"id":1,"method":"A.b"} x)", false, 0, "", ""},
      {R"({"id":1,"method":"A.b","params":{"x":tru}})", false, 0, "", ""},
      {R"([1])", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    DevToolsCall call;
    std::string error;
    ASSERT_EQ(readDevToolsCall(c.message, call, error), c.reads) << c.message << ": " << error;
    if (c.reads) {
      EXPECT_EQ(call.id, c.id);
      EXPECT_EQ(call.method, c.method);
      EXPECT_EQ(call.paramsJson, c.params);
    } else {
      // Each refused call must also give an error text.
      EXPECT_FALSE(error.empty());
    }
  }
}

// screenshotData(n) is the base64 of bytes 0, 1, 2 and so on: one zero byte gives "AA==", and
// bytes 0, 1, 2 give "AAEC". evaluateResult adds numbers across surrounding spaces and reports any
// other expression as undefined.
TEST(DevToolsMessageTest, SyntheticScreenshotIsBase64OfTheCountingBytes) {
  EXPECT_EQ(synthetic::screenshotData(0), "");
  EXPECT_EQ(synthetic::screenshotData(1), "AA==");
  EXPECT_EQ(synthetic::screenshotData(3), "AAEC");
  EXPECT_EQ(synthetic::evaluateResult(" 2 + 3 "),
            R"({"result":{"type":"number","value":5,"description":"5"}})");
  EXPECT_EQ(synthetic::evaluateResult("document.title"), R"({"result":{"type":"undefined"}})");
}

}  // namespace
}  // namespace browsertest
}  // namespace cefstandin
