/*
 * Keeps one table of open questions under one lock. add files a record under the next id.
 * Answering or withdrawing takes the record off the books under the lock and runs its function
 * only after releasing it, so that function may call back into the table. openOfKind counts open
 * records per kind beside `open`, and erase keeps the two in step.
 */
#include "PendingQuestions.h"

#include <utility>

#include "include/base/cef_logging.h"

namespace tavrel {

const char* questionKindName(QuestionKind kind) {
  switch (kind) {
    case QuestionKind::kContextMenu:
      return "context menu";
    case QuestionKind::kJSDialog:
      return "JavaScript dialog";
    case QuestionKind::kBeforeUnload:
      return "leave-page question";
    case QuestionKind::kFileDialog:
      return "file chooser";
    case QuestionKind::kBeforeDownload:
      return "download target";
    case QuestionKind::kDownload:
      return "download";
    case QuestionKind::kQuery:
      return "query";
    case QuestionKind::kPermission:
      return "permission request";
    case QuestionKind::kAuth:
      return "login";
    case QuestionKind::kCertificate:
      return "certificate error";
  }
  // Reached only by a value outside the enumerators.
  return "question";
}

PendingQuestions::~PendingQuestions() {
  withdrawAll();
}

uint64_t PendingQuestions::add(QuestionKind kind, AnswerFunction answer, WithdrawFunction withdraw,
                               bool persistent) {
  std::lock_guard<std::mutex> guard(lock);
  // Pre-increment makes the first id 1, so 0 is never issued.
  const uint64_t id = ++lastId;
  open.emplace(id, Record{kind, persistent, std::move(answer), std::move(withdraw)});
  ++openOfKind[kind];
  return id;
}

AnswerOutcome PendingQuestions::answer(uint64_t id, QuestionKind kind,
                                       const QuestionAnswer& answer, bool keepOpen) {
  return answerIf(id, &kind, answer, keepOpen);
}

AnswerOutcome PendingQuestions::answer(uint64_t id, const QuestionAnswer& answer, bool keepOpen) {
  return answerIf(id, nullptr, answer, keepOpen);
}

AnswerOutcome PendingQuestions::answerIf(uint64_t id, const QuestionKind* kindOrNull,
                                         const QuestionAnswer& answer, bool keepOpen) {
  AnswerFunction run;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = open.find(id);
    if (it == open.end() || (kindOrNull && it->second.kind != *kindOrNull)) {
      // An id in 1..lastId that is no longer open was issued and then answered or withdrawn, so
      // the answer is late. Id 0, ids past lastId and an open question of another kind are
      // unknown. With lastId 5, a closed 3 gives kLate and 7 gives kUnknown.
      if (id == 0 || id > lastId || it != open.end())
        return AnswerOutcome::kUnknown;
      LOG(WARNING) << "answer to question " << id
                   << " ignored: it is answered or withdrawn already";
      return AnswerOutcome::kLate;
    }
    // A persistent question kept open runs a copy of its function and stays filed. Otherwise the
    // function is moved out and the record erased before it runs, so a second answer racing in
    // finds it gone and gets kLate.
    if (it->second.persistent && keepOpen) {
      run = it->second.answer;
    } else {
      run = std::move(it->second.answer);
      erase(it);
    }
  }
  // An empty answer function still counts the question as answered.
  if (run)
    run(answer);
  return AnswerOutcome::kAnswered;
}

bool PendingQuestions::withdraw(uint64_t id) {
  WithdrawFunction run;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = open.find(id);
    if (it == open.end())
      return false;
    run = std::move(it->second.withdraw);
    erase(it);
  }
  if (run)
    run();
  return true;
}

std::vector<uint64_t> PendingQuestions::withdrawKind(QuestionKind kind) {
  return withdrawMatching([kind](uint64_t, const Record& r) { return r.kind == kind; });
}

std::vector<uint64_t> PendingQuestions::withdrawAll() {
  return withdrawMatching([](uint64_t, const Record&) { return true; });
}

bool PendingQuestions::isOpen(uint64_t id) {
  std::lock_guard<std::mutex> guard(lock);
  return open.count(id) != 0;
}

size_t PendingQuestions::openCount(QuestionKind kind) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = openOfKind.find(kind);
  return it == openOfKind.end() ? 0 : it->second;
}

std::map<uint64_t, PendingQuestions::Record>::iterator PendingQuestions::erase(
    std::map<uint64_t, Record>::iterator it) {
  // A count that drops to zero stays in the map; openCount reads it as 0 either way.
  --openOfKind[it->second.kind];
  return open.erase(it);
}

std::vector<uint64_t> PendingQuestions::withdrawMatching(
    const std::function<bool(uint64_t, const Record&)>& matches) {
  std::vector<uint64_t> ids;
  std::vector<WithdrawFunction> runs;
  {
    std::lock_guard<std::mutex> guard(lock);
    // The map is ordered by id and ids rise with each question, so the ids come back in the order
    // asked.
    for (auto it = open.begin(); it != open.end();) {
      if (matches(it->first, it->second)) {
        ids.push_back(it->first);
        runs.push_back(std::move(it->second.withdraw));
        it = erase(it);
      } else {
        ++it;
      }
    }
  }
  for (WithdrawFunction& run : runs) {
    if (run)
      run();
  }
  return ids;
}

}  // namespace tavrel
