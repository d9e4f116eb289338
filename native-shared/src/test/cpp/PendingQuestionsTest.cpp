/*
 * Tests the table of open questions. add returns a nonzero id, and answer closes a one-shot
 * question on its first answer, so later answers are reported as late. Unknown ids and answers
 * under another kind are reported as unknown and leave the question open. A persistent question
 * stays open while answers ask to keep it open, and closes on the first answer that does not.
 * Withdrawal runs only for questions still open, either by kind through withdrawKind or when the
 * table is destroyed, and four threads answering the same 200 ids run each answer callback only
 * once.
 */
#include "PendingQuestions.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(PendingQuestionsTest, AnAnswerReachesItsQuestionOnceAndLaterOnesAreLate) {
  PendingQuestions table;
  std::vector<std::string> answers;
  int withdrawn = 0;
  const uint64_t id = table.add(
      QuestionKind::kJSDialog, [&](const QuestionAnswer& a) { answers.push_back(a.text); },
      [&] { ++withdrawn; });
  // This id is nonzero, and the next test uses 0 as an id that the table does not know.
  EXPECT_NE(id, 0u);

  QuestionAnswer yes;
  yes.accept = true;
  yes.text = "first";
  EXPECT_EQ(table.answer(id, QuestionKind::kJSDialog, yes), AnswerOutcome::kAnswered);
  yes.text = "second";
  // The first answer closed the question, so the second text never reaches the callback.
  EXPECT_EQ(table.answer(id, QuestionKind::kJSDialog, yes), AnswerOutcome::kLate);
  // withdraw returns false for a question that is already closed and does not run its withdrawal
  // callback.
  EXPECT_FALSE(table.withdraw(id));
  EXPECT_EQ(answers, std::vector<std::string>{"first"});
  EXPECT_EQ(withdrawn, 0);
}

TEST(PendingQuestionsTest, UnknownIdsAndOtherKindsAreNotAnswered) {
  PendingQuestions table;
  bool ran = false;
  const uint64_t id =
      table.add(QuestionKind::kContextMenu, [&](const QuestionAnswer&) { ran = true; }, nullptr);
  const struct {
    uint64_t id;
    QuestionKind kind;
  } cases[] = {{0, QuestionKind::kContextMenu},
               {id + 1, QuestionKind::kContextMenu},
               {id, QuestionKind::kJSDialog}};
  for (const auto& c : cases)
    EXPECT_EQ(table.answer(c.id, c.kind, {}), AnswerOutcome::kUnknown) << c.id;
  EXPECT_FALSE(ran);
  EXPECT_TRUE(table.isOpen(id));
}

TEST(PendingQuestionsTest, PersistentQuestionTakesAnswersUntilOneClosesIt) {
  PendingQuestions table;
  int answers = 0;
  const uint64_t id = table.add(
      QuestionKind::kQuery, [&](const QuestionAnswer&) { ++answers; }, nullptr, true);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(table.answer(id, QuestionKind::kQuery, {}, true), AnswerOutcome::kAnswered);
  EXPECT_TRUE(table.isOpen(id));
  // An answer without keepOpen closes the question, so three answers plus this one make four
  // callback runs.
  EXPECT_EQ(table.answer(id, QuestionKind::kQuery, {}), AnswerOutcome::kAnswered);
  EXPECT_FALSE(table.isOpen(id));
  EXPECT_EQ(answers, 4);
}

TEST(PendingQuestionsTest, WithdrawalRunsOnlyForOpenQuestionsOfTheKind) {
  std::vector<uint64_t> withdrawn;
  uint64_t dialog = 0, menu = 0, answered = 0;
  // Each withdrawal callback reads its id through a pointer, because the id is known only after
  // add returns.
  auto note = [&](uint64_t* id) { return [&withdrawn, id] { withdrawn.push_back(*id); }; };
  {
    PendingQuestions table;
    dialog = table.add(QuestionKind::kJSDialog, nullptr, note(&dialog));
    menu = table.add(QuestionKind::kContextMenu, nullptr, note(&menu));
    answered = table.add(QuestionKind::kJSDialog, nullptr, note(&answered));
    // This question is now closed, so neither withdrawKind nor the destructor may withdraw it.
    table.answer(answered, QuestionKind::kJSDialog, {});

    // Only dialog is withdrawn: menu has another kind, and answered is already closed.
    EXPECT_EQ(table.withdrawKind(QuestionKind::kJSDialog), std::vector<uint64_t>{dialog});
    EXPECT_EQ(withdrawn, std::vector<uint64_t>{dialog});
    // Cleared so that the check after the block sees only what the destructor withdraws.
    withdrawn.clear();
  }
  // The table's end withdraws what is still open.
  EXPECT_EQ(withdrawn, std::vector<uint64_t>{menu});
}

TEST(PendingQuestionsTest, ConcurrentAnswersCloseAQuestionExactlyOnce) {
  PendingQuestions table;
  std::atomic<int> answered{0};
  std::vector<uint64_t> ids;
  // 200 one-shot questions, each answered by all four threads; 200 callback runs in all means
  // exactly one answer per question won.
  for (int i = 0; i < 200; ++i)
    ids.push_back(table.add(QuestionKind::kFileDialog,
                            [&](const QuestionAnswer&) { answered.fetch_add(1); }, nullptr));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (uint64_t id : ids)
        table.answer(id, QuestionKind::kFileDialog, {});
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(answered.load(), 200);
}

}  // namespace
}  // namespace tavrel
