// The file chooser and download questions of the browser core, with fake CEF callbacks: what a
// host's answer, a missing host and a withdrawal do to CEF's callback.
#include "FileQuestions.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Takes the questions it is told to take and remembers their ids.
class RecordingSink : public BrowserEvents {
 public:
  void onLoadStart() override {}
  void onLoadEnd(int) override {}
  void onLoadError(int, const CefString&, const CefString&) override {}
  void onLoadingStateChange(bool, bool, bool) override {}
  void onTitleChange(const CefString&) override {}
  void onAddressChange(const CefString&) override {}
  void onCursorChange(cef_cursor_type_t) override {}
  // Records the question id and returns take; false tells the handler that the host did not take
  // the question.
  bool onFileDialog(uint64_t id,
                    cef_file_dialog_mode_t,
                    const CefString&,
                    const CefString&,
                    const std::vector<CefString>&,
                    const std::vector<CefString>&,
                    const std::vector<CefString>&) override {
    asked.push_back(id);
    return take;
  }
  bool onBeforeDownload(uint64_t id, const DownloadSnapshot&, const CefString&) override {
    asked.push_back(id);
    return take;
  }
  // Writes "<id> running" or "<id> ended"; the tests read the id back with std::stoull.
  void onDownloadUpdated(uint64_t id, const DownloadSnapshot& item) override {
    updates.push_back(std::to_string(id) + (item.inProgress ? " running" : " ended"));
  }

  // Whether the sink accepts the next question; tests flip it to reach the not-taken path.
  bool take = true;
  std::vector<uint64_t> asked;
  std::vector<std::string> updates;
};

class FakeFileCallback : public CefFileDialogCallback {
 public:
  // Records "continue" followed by each path, so an accepted list shows as one line.
  void Continue(const std::vector<CefString>& paths) override {
    std::string text = "continue";
    for (const CefString& p : paths)
      text += " " + p.ToString();
    calls.push_back(text);
  }
  void Cancel() override { calls.push_back("cancel"); }
  std::vector<std::string> calls;
  IMPLEMENT_REFCOUNTING(FakeFileCallback);
};

// Counts what happens to a before-download callback: Continue, or release unexecuted (a cancel).
struct DownloadOutcome {
  std::string continued;
  bool released = false;
};
class FakeBeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  // Holds a reference to the outcome, which must outlive the callback; the tests keep it on the
  // stack for the whole test.
  explicit FakeBeforeDownloadCallback(DownloadOutcome& outcome) : outcome(outcome) {}
  // The destructor marks the release; with no Continue before it, that release is the cancel.
  ~FakeBeforeDownloadCallback() override { outcome.released = true; }
  void Continue(const CefString& path, bool) override { outcome.continued = path.ToString(); }
  DownloadOutcome& outcome;
  IMPLEMENT_REFCOUNTING(FakeBeforeDownloadCallback);
};

class FakeItemCallback : public CefDownloadItemCallback {
 public:
  void Cancel() override { ++cancels; }
  void Pause() override {}
  void Resume() override {}
  int cancels = 0;
  IMPLEMENT_REFCOUNTING(FakeItemCallback);
};

// A download that is always valid, with a fixed URL and name; only running and id change between
// steps.
class FakeItem : public CefDownloadItem {
 public:
  bool IsValid() override { return true; }
  // running drives IsInProgress and IsComplete together, so setting it false reports a finished
  // download.
  bool IsInProgress() override { return running; }
  bool IsComplete() override { return !running; }
  bool IsCanceled() override { return false; }
  bool IsInterrupted() override { return false; }
  int64_t GetCurrentSpeed() override { return 0; }
  int GetPercentComplete() override { return -1; }
  int64_t GetTotalBytes() override { return 0; }
  int64_t GetReceivedBytes() override { return 0; }
  CefString GetFullPath() override { return CefString(); }
  uint32_t GetId() override { return id; }
  CefString GetURL() override { return CefString("https://example.test/x"); }
  CefString GetOriginalUrl() override { return GetURL(); }
  CefString GetSuggestedFileName() override { return CefString("x"); }
  CefString GetContentDisposition() override { return CefString(); }
  CefString GetMimeType() override { return CefString(); }
  bool running = true;
  uint32_t id = 9;
  IMPLEMENT_REFCOUNTING(FakeItem);
};

// Builds an accepting answer with the given paths.
QuestionAnswer accepted(std::vector<std::string> paths) {
  QuestionAnswer answer;
  answer.accept = true;
  answer.paths = std::move(paths);
  return answer;
}

// The mode limits what reaches Continue: OPEN_MULTIPLE passes every non-empty path ("/a", "", "/b"
// gives "continue /a /b"), OPEN passes only the first, and no path or a refusing answer ends in
// Cancel.
TEST(FileQuestionsTest, ChooserAnswersReachTheCallbackAsTheModeAllows) {
  auto table = std::make_shared<PendingQuestions>();
  PendingQuestions& questions = *table;
  auto sink = std::make_shared<RecordingSink>();
  CefRefPtr<FileQuestions> handler = new FileQuestions(table, sink);
  const struct {
    cef_file_dialog_mode_t mode;
    QuestionAnswer answer;
    std::string call;
  } cases[] = {
      {FILE_DIALOG_OPEN_MULTIPLE, accepted({"/a", "", "/b"}), "continue /a /b"},
      {FILE_DIALOG_OPEN, accepted({"/a", "/b"}), "continue /a"},
      {FILE_DIALOG_OPEN, accepted({}), "cancel"},
      {FILE_DIALOG_SAVE, QuestionAnswer(), "cancel"},
  };
  for (const auto& c : cases) {
    CefRefPtr<FakeFileCallback> callback = new FakeFileCallback();
    EXPECT_TRUE(handler->OnFileDialog(nullptr, c.mode, "", "", {}, {}, {}, callback));
    // The sink saw this question's id last; answering it settles the callback at once.
    EXPECT_EQ(questions.answer(sink->asked.back(), c.answer), AnswerOutcome::kAnswered);
    EXPECT_EQ(callback->calls, std::vector<std::string>{c.call}) << c.call;
  }

  // Not taken by the host: cancelled at once. Withdrawn (the browser closed): cancelled.
  sink->take = false;
  CefRefPtr<FakeFileCallback> untaken = new FakeFileCallback();
  // The sink declines, so the callback is cancelled without waiting for an answer.
  handler->OnFileDialog(nullptr, FILE_DIALOG_OPEN, "", "", {}, {}, {}, untaken);
  EXPECT_EQ(untaken->calls, std::vector<std::string>{"cancel"});
  sink->take = true;
  CefRefPtr<FakeFileCallback> open = new FakeFileCallback();
  handler->OnFileDialog(nullptr, FILE_DIALOG_OPEN, "", "", {}, {}, {}, open);
  // Withdrawing every pending question cancels this chooser's callback.
  questions.withdrawAll();
  EXPECT_EQ(open->calls, std::vector<std::string>{"cancel"});
}

TEST(FileQuestionsTest, ADownloadGoesOnOnlyWithATarget) {
  auto table = std::make_shared<PendingQuestions>();
  PendingQuestions& questions = *table;
  auto sink = std::make_shared<RecordingSink>();
  CefRefPtr<FileQuestions> handler = new FileQuestions(table, sink);
  CefRefPtr<FakeItem> item = new FakeItem();

  DownloadOutcome chosen, refused, untaken, nul;
  // A path with an embedded NUL (all 9 bytes kept) is accepted by the host, yet the callback is
  // released without Continue.
  handler->OnBeforeDownload(nullptr, item, "x", new FakeBeforeDownloadCallback(nul));
  questions.answer(sink->asked.back(), accepted({std::string("/t/x\0.exe", 9)}));
  EXPECT_TRUE(nul.released && nul.continued.empty());
  handler->OnBeforeDownload(nullptr, item, "x", new FakeBeforeDownloadCallback(chosen));
  questions.answer(sink->asked.back(), accepted({"/t/x"}));
  // This one stays held until the refusing answer below releases it unexecuted.
  handler->OnBeforeDownload(nullptr, item, "x", new FakeBeforeDownloadCallback(refused));
  EXPECT_FALSE(refused.released);  // waits for the host
  questions.answer(sink->asked.back(), QuestionAnswer());
  sink->take = false;
  // Not taken, so it is released at once.
  handler->OnBeforeDownload(nullptr, item, "x", new FakeBeforeDownloadCallback(untaken));
  // The chosen target reached Continue unchanged.
  EXPECT_EQ(chosen.continued, "/t/x");
  EXPECT_TRUE(refused.released && refused.continued.empty());
  EXPECT_TRUE(untaken.released && untaken.continued.empty());
}

TEST(FileQuestionsTest, ARunningDownloadIsCancelledThroughItsNewestCallback) {
  auto table = std::make_shared<PendingQuestions>();
  PendingQuestions& questions = *table;
  auto sink = std::make_shared<RecordingSink>();
  CefRefPtr<FileQuestions> handler = new FileQuestions(table, sink);
  CefRefPtr<FakeItem> item = new FakeItem();
  CefRefPtr<FakeItemCallback> first = new FakeItemCallback(), second = new FakeItemCallback();
  // Two updates for one download item (id 9) carry different callbacks but share one question.
  handler->OnDownloadUpdated(nullptr, item, first);
  handler->OnDownloadUpdated(nullptr, item, second);
  ASSERT_EQ(sink->updates.size(), 2u);
  EXPECT_EQ(sink->updates[0], sink->updates[1]);  // one question for the whole download
  // The question id is the number at the start of the update line.
  const uint64_t id = std::stoull(sink->updates[0]);
  EXPECT_EQ(questions.answer(id, QuestionAnswer()), AnswerOutcome::kAnswered);
  EXPECT_EQ(first->cancels, 0);
  // Cancelling goes through the newest callback only.
  EXPECT_EQ(second->cancels, 1);

  // A download that ends closes its question; its last update says so with id 0.
  CefRefPtr<FakeItem> other = new FakeItem();
  // A different item id opens a separate question.
  other->id = 10;
  handler->OnDownloadUpdated(nullptr, other, new FakeItemCallback());
  const uint64_t running = std::stoull(sink->updates.back());
  EXPECT_NE(running, id);
  EXPECT_TRUE(questions.isOpen(running));
  other->running = false;
  // Once the item stops running, the update reports id 0 and the question is closed.
  handler->OnDownloadUpdated(nullptr, other, new FakeItemCallback());
  EXPECT_EQ(sink->updates.back(), "0 ended");
  EXPECT_FALSE(questions.isOpen(running));
}

// CEF may hold the handler past its client: the question table lives as long as the handler, and
// a chooser it still files is withdrawn (cancelled) when the last holder lets go.
TEST(FileQuestionsTest, TheHandlerKeepsItsQuestionTable) {
  auto table = std::make_shared<PendingQuestions>();
  // The weak pointer shows when the table is finally destroyed.
  std::weak_ptr<PendingQuestions> watched = table;
  auto sink = std::make_shared<RecordingSink>();
  CefRefPtr<FileQuestions> handler = new FileQuestions(table, sink);
  table.reset();  // the client is gone
  ASSERT_FALSE(watched.expired());
  CefRefPtr<FakeFileCallback> late = new FakeFileCallback();
  // The handler still takes the chooser after the client's reference is gone, and the chooser
  // stays pending.
  EXPECT_TRUE(handler->OnFileDialog(nullptr, FILE_DIALOG_OPEN, "", "", {}, {}, {}, late));
  EXPECT_TRUE(late->calls.empty());
  // Dropping the last handler reference destroys the table, which withdraws the pending chooser
  // and cancels it.
  handler = nullptr;
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(late->calls, std::vector<std::string>{"cancel"});
}

}  // namespace
}  // namespace tavrel
