// Questions a page asked through CEF that the application answers later: a context menu, a
// JavaScript dialog, a file chooser, a download, a query, a permission, a login, a certificate. Each is one small record in this table:
// what kind of question, how to answer it and how to withdraw it. The feature code only fills the
// record in; the table makes sure a question is answered at most once, from any thread, and that
// a question whose browser closes or whose page moves on is withdrawn instead of left hanging.
#ifndef TAVREL_NATIVE_SHARED_PENDINGQUESTIONS_H_
#define TAVREL_NATIVE_SHARED_PENDINGQUESTIONS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tavrel {

enum class QuestionKind {
  kContextMenu,
  kJSDialog,
  kBeforeUnload,
  kFileDialog,
  kBeforeDownload,
  kDownload,
  kQuery,
  kPermission,
  kAuth,
  kCertificate,
};

// The log name of a kind ("context menu", "JavaScript dialog", ...).
const char* questionKindName(QuestionKind kind);

// An application's answer, read by the record's answer function as its kind defines:
// `accept` is proceed/run/success (false: cancel or failure), `number` a menu command id or an
// error code, `text` a prompt's input, a response or an error message, `paths` chosen files or a
// download target.
struct QuestionAnswer {
  bool accept = false;
  int number = 0;
  std::string text;
  std::vector<std::string> paths;
};

// What became of an answer.
enum class AnswerOutcome {
  kAnswered,  // the question was open and took the answer
  kLate,      // the question was asked but is answered or withdrawn already (WARNING logged)
  kUnknown,   // no question with that id was ever asked here (or of another kind)
};

// Thread safety: safe; the records are guarded by `lock`. Answer and withdraw functions run on the
// calling thread after the lock is released, so they may call CEF (whose callbacks take answers on
// any thread) or post to the UI thread, and may add further questions.
//
// Ids are issued per table from 1 upwards, never 0, never reused. A table lives as long as its
// owner (one per browser client); its destructor withdraws what is still open.
class PendingQuestions {
 public:
  using AnswerFunction = std::function<void(const QuestionAnswer&)>;
  using WithdrawFunction = std::function<void()>;

  PendingQuestions() = default;
  ~PendingQuestions();

  PendingQuestions(const PendingQuestions&) = delete;
  PendingQuestions& operator=(const PendingQuestions&) = delete;

  // Files a question and returns its id. `answer` runs once with the application's answer (for a
  // persistent question, once per answer until one closes it); `withdraw` (may be empty) runs
  // instead when the question is withdrawn unanswered.
  uint64_t add(QuestionKind kind, AnswerFunction answer, WithdrawFunction withdraw,
               bool persistent = false);

  // Hands `answer` to the open question `id` of `kind`. A question is closed by its answer, except
  // a persistent one answered with `keepOpen`. A late answer is logged at WARNING and ignored.
  AnswerOutcome answer(uint64_t id, QuestionKind kind, const QuestionAnswer& answer,
                       bool keepOpen = false);
  // The same for a question of whatever kind `id` is (the hosts' generic answering path: the
  // record's own answer function reads the fields its kind needs).
  AnswerOutcome answer(uint64_t id, const QuestionAnswer& answer, bool keepOpen = false);

  // Withdraws question `id` (nothing when it is not open): its withdraw function runs. Returns
  // whether it was open.
  bool withdraw(uint64_t id);
  // Withdraws every open question of `kind`; returns their ids in the order they were asked.
  std::vector<uint64_t> withdrawKind(QuestionKind kind);
  // Withdraws every open question (the browser closes); returns their ids.
  std::vector<uint64_t> withdrawAll();

  // Whether question `id` is open.
  bool isOpen(uint64_t id);
  // How many questions of `kind` are open.
  size_t openCount(QuestionKind kind);

 private:
  struct Record {
    QuestionKind kind;
    bool persistent;
    AnswerFunction answer;
    WithdrawFunction withdraw;
  };

  AnswerOutcome answerIf(uint64_t id, const QuestionKind* kindOrNull, const QuestionAnswer& answer,
                         bool keepOpen);
  std::vector<uint64_t> withdrawMatching(const std::function<bool(uint64_t, const Record&)>& matches);
  // Takes `it` off the books; `lock` held.
  std::map<uint64_t, Record>::iterator erase(std::map<uint64_t, Record>::iterator it);

  // Guarded by `lock`.
  std::map<uint64_t, Record> open;
  std::map<QuestionKind, size_t> openOfKind;
  uint64_t lastId = 0;
  std::mutex lock;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_PENDINGQUESTIONS_H_
