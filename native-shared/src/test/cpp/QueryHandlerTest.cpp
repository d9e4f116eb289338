// Queries of the page (CEF's message router) through the browser client, on the synthetic engine:
// its query triggers ("cefQuery:o:<request>" and friends) stand for the page's window.cefQuery and
// its title shows the answers (cef-standin/src/engine/SyntheticEngine.h).
#include <string>
#include <thread>
#include <vector>

#include "BrowserClientFixture.h"
#include "QueryHandler.h"

namespace tavrel {
namespace clienttest {
namespace {

// Records queries, withdrawals and titles; takes queries unless told otherwise. UI thread only.
class QueryEvents : public RecordingEvents {
 public:
  // One query as heard by the sink, with its request text already decoded.
  struct Asked {
    uint64_t id;
    std::string request;
    bool persistent;
  };
  // When throwText is set, throws before recording anything, to model a sink that fails. Otherwise
  // it records the query and returns take, which says whether the host takes it.
  bool onQuery(uint64_t id, const CefString& request, bool persistent) override {
    if (!throwText.empty())
      throw std::length_error(throwText);
    asked.push_back({id, request.ToString(), persistent});
    return take;
  }
  void onQuestionWithdrawn(uint64_t id) override { withdrawn.push_back(id); }
  void onTitleChange(const CefString& title) override { titles.push_back(title.ToString()); }

  // When false, onQuery declines, and the page's query then fails with code -1.
  bool take = true;
  std::string throwText;
  std::vector<Asked> asked;
  std::vector<uint64_t> withdrawn;
  std::vector<std::string> titles;
};

class QueryTest : public BrowserClientTest {
 protected:
  struct Page {
    CefRefPtr<RecordingRenderHandler> render;
    std::shared_ptr<QueryEvents> events;
    CefRefPtr<BrowserClient> client;
  };

  // Opens a browser and waits until it is ready and has painted. Titles are then cleared, so a
  // test counts only the titles its own answers produce.
  Page open(const std::string& url = "https://example.test/q") {
    Page page{new RecordingRenderHandler(), std::make_shared<QueryEvents>(), nullptr};
    page.client = new BrowserClient(page.render, page.events);
    EXPECT_TRUE(createBrowser(page.client, url));
    EXPECT_TRUE(pumpUntil([&] { return page.client->isReady() && page.render->paints > 0; }));
    page.events->titles.clear();
    return page;
  }

  // Passes the text to executeJavaScript; the tests pass query trigger strings here.
  static void run(Page& page, const std::string& script) {
    page.client->executeJavaScript(CefString(script), CefString(), 0);
  }

  // Answers a query through the client's question table. keepOpen keeps a persistent query open.
  // Returns true only for kAnswered.
  static bool answer(Page& page,
                     uint64_t id,
                     bool accept,
                     int number,
                     const std::string& text,
                     bool keepOpen = false) {
    QuestionAnswer a;
    a.accept = accept;
    a.number = number;
    a.text = text;
    return page.client->questions().answer(id, QuestionKind::kQuery, a, keepOpen) ==
           AnswerOutcome::kAnswered;
  }

  // Pumps the loop until at least count titles have arrived; the page reports each answer as a
  // title.
  static bool titlesReach(Page& page, size_t count) {
    return pumpUntil([&] { return page.events->titles.size() >= count; });
  }
};

TEST_F(QueryTest, SuccessAndFailureReachThePageAndAnswersAfterThatAreLate) {
  Page page = open();
  // The request is percent-encoded: %20 must come out as a space, and the rest as the UTF-8 bytes
  // checked below.
  run(page, "cefQuery:o:hello%20%E2%82%AC");
  run(page, "cefQuery:o:second");
  ASSERT_TRUE(pumpUntil([&] { return page.events->asked.size() == 2; }));
  const QueryEvents::Asked first = page.events->asked[0];
  EXPECT_EQ(first.request, "hello \xe2\x82\xac");
  EXPECT_FALSE(first.persistent);

  // Answered from another thread, as hosts do.
  std::thread([&] { EXPECT_TRUE(answer(page, first.id, true, 0, "r\xc3\xa9ponse")); }).join();
  // The answer is given off the UI thread, but its title arrives only as the loop is pumped.
  ASSERT_TRUE(titlesReach(page, 1));
  EXPECT_TRUE(answer(page, page.events->asked[1].id, false, 42, "no such thing"));
  ASSERT_TRUE(titlesReach(page, 2));
  // A success title carries the answer's text; a failure title carries number as the code and text
  // as the message. Query numbers count from 1 in each page.
  EXPECT_EQ(page.events->titles, (std::vector<std::string>{"query 1 success: r\xc3\xa9ponse",
                                                           "query 2 failure 42: no such thing"}));

  QuestionAnswer late;
  late.accept = true;
  // The first query was closed by its answer, so this answer, given without a kind, is late.
  EXPECT_EQ(page.client->questions().answer(first.id, late), AnswerOutcome::kLate);
  page.client->closeBrowser();
  EXPECT_TRUE(pumpUntil([&] { return !page.client->isReady(); }));
}

TEST_F(QueryTest, QueryNobodyTakesFailsAsTheRouterFailsIt) {
  struct Case {
    const char* name;
    std::function<void(QueryEvents&)> setUp;
    std::string title;
  };
  // A declined query fails with -1 and the router's canceled message. A sink that throws fails it
  // with kQueryUndeliverable and the exception's text.
  const std::vector<Case> cases = {
      {"declined", [](QueryEvents& e) { e.take = false; },
       "query 1 failure -1: The query has been canceled"},
      {"sink throws", [](QueryEvents& e) { e.throwText = "request too large"; },
       "query 1 failure " + std::to_string(kQueryUndeliverable) + ": request too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = open();
    c.setUp(*page.events);
    run(page, "cefQuery:o:x");
    ASSERT_TRUE(titlesReach(page, 1));
    EXPECT_EQ(page.events->titles[0], c.title);
    // A query that was never taken was never open, so nothing is withdrawn.
    EXPECT_TRUE(page.events->withdrawn.empty());
    // Each case opens a new page, so each failure is query 1.
    page.client->closeBrowser();
  }

  // A client without an events sink: the same failure, as before queries existed.
  CefRefPtr<RecordingRenderHandler> render = new RecordingRenderHandler();
  CefRefPtr<BrowserClient> bare = new BrowserClient(render);
  ASSERT_TRUE(createBrowser(bare, "https://example.test/bare"));
  ASSERT_TRUE(pumpUntil([&] { return bare->isReady() && render->paints > 0; }));
  bare->executeJavaScript(CefString("cefQuery:o:x"), CefString(), 0);
  // The loop is pumped by hand for about 100 ms because no title is recorded; the only check is
  // that the browser stays ready.
  for (int i = 0; i < 50; ++i) {  // nothing to see, but the query must not break anything
    CefUtil::doMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(bare->isReady());
  bare->closeBrowser();
}

TEST_F(QueryTest, PersistentQueryTakesManyAnswersInOrderUntilThePageCancelsIt) {
  Page page = open();
  run(page, "cefQuery:p:ticks");
  ASSERT_TRUE(pumpUntil([&] { return page.events->asked.size() == 1; }));
  const uint64_t id = page.events->asked[0].id;
  EXPECT_TRUE(page.events->asked[0].persistent);
  // One hundred keep-open answers from one thread; the titles must come back in the same order.
  std::thread([&] {
    for (int i = 0; i < 100; ++i)
      EXPECT_TRUE(answer(page, id, true, 0, std::to_string(i), true));
  }).join();
  ASSERT_TRUE(titlesReach(page, 100));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(page.events->titles[i], "query 1 success: " + std::to_string(i));

  // The page cancels its query 1, so the host hears a withdrawal of that id.
  run(page, "cefQueryCancel:1");
  ASSERT_TRUE(pumpUntil([&] { return page.events->withdrawn.size() == 1; }));
  EXPECT_EQ(page.events->withdrawn[0], id);
  // The question was closed by the withdrawal, so even a keep-open answer fails.
  EXPECT_FALSE(answer(page, id, true, 0, "late", true));
  page.client->closeBrowser();
}

TEST_F(QueryTest, NavigationAndCloseCancelOpenQueriesAndTwoBrowsersStayApart) {
  Page a = open("https://example.test/a");
  Page b = open("https://example.test/b");
  run(a, "cefQuery:p:from a");
  run(b, "cefQuery:o:from b");
  ASSERT_TRUE(
      pumpUntil([&] { return a.events->asked.size() == 1 && b.events->asked.size() == 1; }));
  EXPECT_EQ(a.events->asked[0].request, "from a");
  EXPECT_EQ(b.events->asked[0].request, "from b");

  // An id of one browser means nothing to the other.
  QuestionAnswer stray;
  stray.accept = true;
  // Checked with EXPECT_NE, so this passes whether b's table reports the id as unknown or as late.
  EXPECT_NE(b.client->questions().answer(a.events->asked[0].id + 100, stray),
            AnswerOutcome::kAnswered);

  // Navigating a withdraws a's persistent query and leaves b's open.
  a.client->loadURL(CefString("https://example.test/a2"));
  ASSERT_TRUE(pumpUntil([&] { return a.events->withdrawn.size() == 1; }));
  EXPECT_EQ(a.events->withdrawn[0], a.events->asked[0].id);
  EXPECT_TRUE(b.events->withdrawn.empty());

  // Closing b withdraws its unanswered one-shot query.
  b.client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return b.events->withdrawn.size() == 1; }));
  EXPECT_EQ(b.events->withdrawn[0], b.events->asked[0].id);
  a.client->closeBrowser();
  pumpUntil([&] { return !a.client->isReady(); });
}

// A page looping on queries nobody answers: past the bound the page's query fails at once and
// never reaches the host; one answered makes room for the next. A second browser is unaffected.
TEST_F(QueryTest, OpenQueriesAreBoundedPerBrowserAndTheRefusalFailsInThePage) {
  Page page = open();
  // One more query than the bound allows; the extra one fails in the page and never reaches
  // onQuery.
  for (size_t i = 0; i < kMaxOpenQueries + 1; ++i)
    run(page, "cefQuery:o:q");
  // The first title is the refusal, because no query has been answered yet.
  ASSERT_TRUE(titlesReach(page, 1));
  // Waits for the queries still in flight; exactly kMaxOpenQueries of them reach the host.
  pumpUntil([&] { return page.events->asked.size() >= kMaxOpenQueries; });
  EXPECT_EQ(page.events->asked.size(), kMaxOpenQueries);
  // The refused query is number kMaxOpenQueries + 1, and fails with kQueryRefused and
  // kQueryRefusedMessage.
  EXPECT_EQ(page.events->titles[0], "query " + std::to_string(kMaxOpenQueries + 1) + " failure " +
                                        std::to_string(kQueryRefused) + ": " +
                                        kQueryRefusedMessage);

  // Answering one query frees one slot, so the next query reaches the host.
  ASSERT_TRUE(answer(page, page.events->asked[0].id, true, 0, "done"));
  ASSERT_TRUE(titlesReach(page, 2));
  run(page, "cefQuery:o:room");
  ASSERT_TRUE(pumpUntil([&] { return page.events->asked.size() == kMaxOpenQueries + 1; }));
  EXPECT_EQ(page.events->asked.back().request, "room");

  // A second browser still takes queries while the first is full, so the bound applies to each
  // browser separately.
  Page other = open("https://example.test/other");
  run(other, "cefQuery:o:elsewhere");
  ASSERT_TRUE(pumpUntil([&] { return other.events->asked.size() == 1; }));
  other.client->closeBrowser();
  page.client->closeBrowser();
  // Closing withdraws every query still open: kMaxOpenQueries + 1 were heard, and one of them was
  // answered.
  ASSERT_TRUE(pumpUntil([&] { return page.events->withdrawn.size() == kMaxOpenQueries; }));
}

}  // namespace
}  // namespace clienttest
}  // namespace tavrel
