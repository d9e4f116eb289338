// The client's JavaScript dialogs, leave-page questions, popups and page closes, on the stand-in's
// synthetic engine (its page scripts are documented in cef-standin/src/engine/SyntheticEngine.h).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClient.h"
#include "BrowserClientFixture.h"
#include "CefUtil.h"
#include "include/cef_browser.h"
#include "standin/testing.h"

namespace tavrel {
namespace {

using namespace clienttest;

// Slot indexes in the data row the page paints. WideRenderHandler's 64-pixel-wide view leaves room
// for all of them.
constexpr int kSlotDialogsAnswered = 36;
constexpr int kSlotLastDialogSuccess = 37;
constexpr int kSlotLastDialogInputHash = 38;
constexpr int kSlotLeavePagesRefused = 39;
constexpr int kSlotPopupsTaken = 40;
constexpr int kSlotMessagesReceived = 41;
constexpr int kSlotDialogOpen = 43;

// 32-bit FNV-1a: XORs in each byte, then multiplies, wrapping modulo 2^32. The page's input hash
// slot is compared against this value.
uint32_t fnv1a(const std::string& text) {
  uint32_t hash = 0x811C9DC5u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x01000193u;
  }
  return hash;
}

// Records the questions and decides popups as told. UI thread only.
class QuestionEvents : public RecordingEvents {
 public:
  // Keeps each question id in asked so that the test can answer it. The type number follows
  // cef_jsdialog_type_t: alert 0, confirm 1, prompt 2. Returning takeDialogs=false leaves the
  // dialog to the client's default.
  bool onJSDialog(uint64_t id, cef_jsdialog_type_t type, const CefString& origin,
                  const CefString& message, const CefString& defaultPrompt) override {
    asked.push_back(id);
    record.push_back("dialog " + std::to_string(type) + " " + message.ToString() + " [" +
                     defaultPrompt.ToString() + "] " + origin.ToString());
    return takeDialogs;
  }
  bool onBeforeUnloadDialog(uint64_t id, const CefString& message, bool isReload) override {
    asked.push_back(id);
    record.push_back("leave " + message.ToString() + (isReload ? " reload" : ""));
    return takeDialogs;
  }
  // Ids of open questions cancelled by a navigation or a close. Answering one of them later yields
  // kLate.
  void onQuestionWithdrawn(uint64_t id) override { withdrawn.push_back(id); }
  // Records the request, adding the width only when the page set one, and returns the decision the
  // test configured.
  PopupDecision onBeforePopup(const PopupRequest& request) override {
    record.push_back("popup " + request.targetUrl.ToString() + " " +
                     request.targetFrameName.ToString() + (request.userGesture ? " gesture" : "") +
                     (request.features.widthSet ? " w" + std::to_string(request.features.width)
                                                : std::string()));
    return popup;
  }
  void onAfterCreated() override { record.push_back("created"); }
  void onBeforeClose() override { record.push_back("closed"); }

  bool takeDialogs = true;
  PopupDecision popup;
  std::vector<uint64_t> asked;
  std::vector<uint64_t> withdrawn;
  std::vector<std::string> record;
};

// A view wide enough for every slot of the data row.
class WideRenderHandler : public RecordingRenderHandler {
 public:
  // 64 x 8 replaces the base handler's view so that the higher slots fit in the frame.
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override { rect = CefRect(0, 0, 64, 8); }
};

// Pumps a while for what should not happen.
void pumpAWhile() {
  // A fixed number of loop passes with no condition, used where nothing is expected to change.
  for (int i = 0; i < 50; ++i)
    CefUtil::doMessageLoopWork();
}

class BrowserDialogsTest : public BrowserClientTest {
 protected:
  void SetUp() override {
    BrowserClientTest::SetUp();
    // Keeps only log records from BrowserDialogs.cpp. They are stored under logMutex because the
    // capture callback may run on another thread.
    cefstandin::testing::setLogCapture([this](const cefstandin::testing::LogRecord& record) {
      if (record.file != "BrowserDialogs.cpp")
        return;
      std::lock_guard<std::mutex> lock(logMutex);
      lines.push_back({record.severity, record.message});
    });
  }

  // A browser at `url` with `events`, created and painted once.
  CefRefPtr<BrowserClient> open(std::shared_ptr<QuestionEvents> events,
                                CefRefPtr<RecordingRenderHandler> handler,
                                const std::string& url = "https://example.test/page") {
    CefRefPtr<BrowserClient> client(new BrowserClient(handler, events));
    // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions returning void.
    EXPECT_TRUE(createBrowser(client, url));
    EXPECT_TRUE(pumpUntil([&] { return client->isReady() && handler->paints > 0; }));
    return client;
  }

  // Runs `script` and pumps until the frame shows `slot` at `value`.
  static bool runUntil(CefRefPtr<BrowserClient> client, CefRefPtr<RecordingRenderHandler> handler,
                       const std::string& script, int slot, int value) {
    // An empty script only waits. The frame is checked for content before a slot is read from it.
    if (!script.empty())
      client->executeJavaScript(CefString(script), CefString(), 0);
    return pumpUntil([&] { return !handler->frame.empty() && handler->slot(slot) == encoded(value); });
  }
};

TEST_F(BrowserDialogsTest, DialogsWaitForTheAnswerAndThePageSeesIt) {
  struct Case {
    const char* script;
    bool accept;
    const char* input;
    const char* asked;
  };
  const Case cases[] = {
      {"alert:hello", true, "", "dialog 0 hello [] https://example.test/page"},
      {"confirm:delete?", true, "", "dialog 1 delete? [] https://example.test/page"},
      {"confirm:delete?", false, "", "dialog 1 delete? [] https://example.test/page"},
      {"prompt:name?|Ann", true, "B\xC3\xA9la", "dialog 2 name? [Ann] https://example.test/page"},
  };
  auto events = std::make_shared<QuestionEvents>();
  CefRefPtr<RecordingRenderHandler> handler(new WideRenderHandler());
  CefRefPtr<BrowserClient> client = open(events, handler);
  int answered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The dialog-open slot reaching 1 shows the page is blocked on the question the sink just
    // recorded.
    ASSERT_TRUE(runUntil(client, handler, c.script, kSlotDialogOpen, 1));
    ASSERT_EQ(events->record.back(), c.asked);
    // The page waits: pumping on changes nothing until the answer comes.
    pumpAWhile();
    EXPECT_EQ(handler->slot(kSlotDialogsAnswered), encoded(answered));
    QuestionAnswer answer;
    answer.accept = c.accept;
    answer.text = c.input;
    // The answer is matched to its question by the id the sink recorded. The first answer to an id
    // is accepted.
    EXPECT_EQ(client->questions().answer(events->asked.back(), answer), AnswerOutcome::kAnswered);
    // The page resumes only now. Its answered counter rises by one per case, and it reports the
    // success flag and a hash of the text it got back.
    ASSERT_TRUE(runUntil(client, handler, "", kSlotDialogsAnswered, ++answered));
    EXPECT_EQ(handler->slot(kSlotLastDialogSuccess), encoded(c.accept ? 1 : 0));
    EXPECT_EQ(handler->slot(kSlotLastDialogInputHash), encoded(static_cast<int>(fnv1a(c.input))));
    // A second answer is late.
    EXPECT_EQ(client->questions().answer(events->asked.back(), answer), AnswerOutcome::kLate);
  }
  client->closeBrowser();
  pumpAWhile();
}

TEST_F(BrowserDialogsTest, UnaskedDialogsKeepTheDefaultAndSayWhy) {
  // A sink that does not ask the application, and no sink at all: dismissed as before.
  for (bool withSink : {true, false}) {
    SCOPED_TRACE(withSink);
    auto events = std::make_shared<QuestionEvents>();
    // takeDialogs=false makes the sink decline the question, as having no sink does. The client
    // then answers by default: a confirm is cancelled (success 0) and an alert acknowledged
    // (success 1).
    events->takeDialogs = false;
    CefRefPtr<RecordingRenderHandler> handler(new WideRenderHandler());
    CefRefPtr<BrowserClient> client =
        withSink ? open(events, handler) : open(nullptr, handler);
    ASSERT_TRUE(runUntil(client, handler, "confirm:sure?", kSlotDialogsAnswered, 1));
    EXPECT_EQ(handler->slot(kSlotLastDialogSuccess), encoded(0));
    ASSERT_TRUE(runUntil(client, handler, "alert:hi", kSlotDialogsAnswered, 2));
    EXPECT_EQ(handler->slot(kSlotLastDialogSuccess), encoded(1));
    // Each default answer is logged with the reason, once per dialog and in dialog order.
    EXPECT_EQ(takeMessages(0),
              (std::vector<std::string>{
                  "JavaScript confirm not answered by the application: cancelled",
                  "JavaScript alert not answered by the application: acknowledged"}));
    client->closeBrowser();
    pumpAWhile();
  }
}

TEST_F(BrowserDialogsTest, NavigationAndCloseWithdrawOpenDialogs) {
  auto events = std::make_shared<QuestionEvents>();
  CefRefPtr<RecordingRenderHandler> handler(new WideRenderHandler());
  CefRefPtr<BrowserClient> client = open(events, handler);
  ASSERT_TRUE(runUntil(client, handler, "alert:one", kSlotDialogOpen, 1));
  const uint64_t first = events->asked.back();
  // Navigating away withdraws the open alert, and a later answer to it is late.
  client->loadURL("https://example.test/next");
  ASSERT_TRUE(pumpUntil([&] { return events->withdrawn.size() == 1; }));
  EXPECT_EQ(events->withdrawn[0], first);
  EXPECT_EQ(client->questions().answer(first, QuestionAnswer()), AnswerOutcome::kLate);

  ASSERT_TRUE(runUntil(client, handler, "prompt:two|x", kSlotDialogOpen, 1));
  const uint64_t second = events->asked.back();
  // Closing withdraws the open prompt before the browser reports closed, so "closed" is the last
  // record.
  client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return events->withdrawn.size() == 2; }));
  EXPECT_EQ(events->withdrawn[1], second);
  EXPECT_EQ(events->record.back(), "closed");
}

TEST_F(BrowserDialogsTest, RefusedLeavePageKeepsThePage) {
  auto events = std::make_shared<QuestionEvents>();
  CefRefPtr<RecordingRenderHandler> handler(new WideRenderHandler());
  CefRefPtr<BrowserClient> client = open(events, handler);
  // The script installs a leave-page handler. The navigation that follows raises the leave
  // question instead of leaving.
  client->executeJavaScript("beforeunload:unsaved", CefString(), 0);
  client->loadURL("https://example.test/away");
  ASSERT_TRUE(runUntil(client, handler, "", kSlotDialogOpen, 1));
  EXPECT_EQ(events->record.back(), "leave unsaved");
  QuestionAnswer stay;
  stay.accept = false;
  // Refusing keeps the page: the refusal is counted and history still holds one entry.
  client->questions().answer(events->asked.back(), stay);
  ASSERT_TRUE(runUntil(client, handler, "", kSlotLeavePagesRefused, 1));
  EXPECT_EQ(handler->slot(kSlotHistoryLength), encoded(1));

  // A reload asks the leave question again, with the reload flag. Accepting lets the reload go on
  // and be counted.
  client->reload(false);
  ASSERT_TRUE(runUntil(client, handler, "", kSlotDialogOpen, 1));
  EXPECT_EQ(events->record.back(), "leave unsaved reload");
  QuestionAnswer leave;
  leave.accept = true;
  client->questions().answer(events->asked.back(), leave);
  ASSERT_TRUE(runUntil(client, handler, "", kSlotReloads, 1));
  client->closeBrowser();
  pumpAWhile();
}

TEST_F(BrowserDialogsTest, PopupsAreCancelledLoadedHereOrGetABrowser) {
  auto events = std::make_shared<QuestionEvents>();
  CefRefPtr<RecordingRenderHandler> handler(new WideRenderHandler());
  CefRefPtr<BrowserClient> client = open(events, handler);

  // Not answered, then cancelled by the application: nothing opens.
  client->executeJavaScript("open:https://example.test/a|", CefString(), 0);
  pumpUntil([&] { return events->record.back() == "popup https://example.test/a "; });
  // Answered but with the default action, the popup is cancelled by the application. The request's
  // width comes from the third number of the feature list, as the expected line shows.
  events->popup.answered = true;
  client->executeJavaScript("open:https://example.test/b|win|t|10,20,300,200", CefString(), 0);
  pumpUntil([&] { return events->record.back() == "popup https://example.test/b win gesture w300"; });
  EXPECT_EQ(takeMessages(0),
            (std::vector<std::string>{
                "popup https://example.test/a not answered by the application: cancelled",
                "popup https://example.test/b cancelled by the application"}));
  EXPECT_EQ(handler->slot(kSlotPopupsTaken), encoded(0));

  // Load here: the opener navigates.
  events->popup.action = BrowserEvents::PopupDecision::kLoadHere;
  client->executeJavaScript("open:https://example.test/here", CefString(), 0);
  ASSERT_TRUE(runUntil(client, handler, "", kSlotHistoryLength, 2));
  EXPECT_EQ(handler->slot(kSlotPopupsTaken), encoded(0));

  // A new browser with its own client: created, painted, posts to its opener, closes itself.
  auto popupEvents = std::make_shared<QuestionEvents>();
  CefRefPtr<RecordingRenderHandler> popupHandler(new WideRenderHandler());
  CefRefPtr<BrowserClient> popupClient(new BrowserClient(popupHandler, popupEvents));
  events->popup.action = BrowserEvents::PopupDecision::kNewBrowser;
  // With kNewBrowser, the popup gets popupClient as its own client. The popup's sink hears
  // "created" first, and the opener counts one popup taken.
  events->popup.client = popupClient;
  client->executeJavaScript("open:https://example.test/popup|", CefString(), 0);
  ASSERT_TRUE(pumpUntil([&] { return popupClient->isReady() && popupHandler->paints > 0; }));
  EXPECT_EQ(popupEvents->record.front(), "created");
  ASSERT_TRUE(runUntil(client, handler, "", kSlotPopupsTaken, 1));
  ASSERT_TRUE(pumpUntil([&] { return popupHandler->slot(kSlotHistoryLength) == encoded(1); }));
  // A message posted by the popup reaches its opener's page.
  popupClient->executeJavaScript("post:hi", CefString(), 0);
  ASSERT_TRUE(runUntil(client, handler, "", kSlotMessagesReceived, 1));
  // The popup page may close itself because a page opened it. Its sink hears "closed".
  popupClient->executeJavaScript("close:", CefString(), 0);
  ASSERT_TRUE(pumpUntil([&] { return popupEvents->record.back() == "closed"; }));
  // The opener goes on, and its own window.close() is refused: a page opened it not.
  client->executeJavaScript("close:", CefString(), 0);
  pumpAWhile();
  EXPECT_NE(events->record.back(), "closed");
  EXPECT_TRUE(client->isReady());
  // Resetting the decision drops its reference to popupClient before the opener is closed.
  events->popup = BrowserEvents::PopupDecision();
  client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return events->record.back() == "closed"; }));
}

}  // namespace
}  // namespace tavrel
