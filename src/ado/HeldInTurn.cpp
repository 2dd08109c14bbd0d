#include "ado/HeldInTurn.h"

#include <utility>

#include "ado/BufferedCursor.h"

namespace fa {

std::shared_ptr<HeldAnswer> HeldInTurn::Hold(HeldKind kind, std::string_view sql,
                                             const std::vector<BoundParameter>& params,
                                             const char*& pending_begin) {
  if (kind == HeldKind::kRowsAheadOfLocks && pending_begin != nullptr) {
    return RunAheadOfBegin(pending_begin, sql, params);
  }
  const bool wants_rows = kind != HeldKind::kEffect;
  if (!session_.InTransaction()) {
    if (wants_rows) return AnswerNow(session_, sql, params);
    session_.Execute(sql, params);
    auto answer = std::make_shared<HeldAnswer>();
    answer->done = true;
    return answer;
  }
  auto answer = std::make_shared<HeldAnswer>();
  if (failure_) {
    // It comes after a statement that failed, and so never runs.
    answer->failure = failure_;
    answer->done = true;
  } else {
    held_.push_back(Held{std::string(sql), params, answer, wants_rows});
  }
  return answer;
}

std::shared_ptr<HeldAnswer> HeldInTurn::RunAheadOfBegin(const char*& pending_begin,
                                                        std::string_view sql,
                                                        const std::vector<BoundParameter>& params) {
  // Not in a transaction while it runs, and in it again after, whatever
  // happens.
  const char* const begin = std::exchange(pending_begin, nullptr);
  try {
    auto answer = AnswerNow(session_, sql, params);
    pending_begin = begin;
    return answer;
  } catch (...) {
    pending_begin = begin;
    throw;
  }
}

std::unique_ptr<Cursor> HeldInTurn::Take(HeldAnswer& answer) {
  // Only as far as the statement asked for: what was held after it may
  // depend on a check its caller has yet to make.
  while (!answer.done && !held_.empty()) RunFirst();
  return TakeRows(answer);
}

void HeldInTurn::Send() {
  if (failure_) throw *failure_;
  while (!held_.empty()) RunFirst();
}

void HeldInTurn::Drop() {
  failure_.reset();
  DropAll(DroppedWithTransaction("Provider"));
}

void HeldInTurn::RunFirst() {
  Held held = std::move(held_.front());
  held_.pop_front();
  try {
    if (held.wants_rows) {
      held.answer->rows = BufferedCursor::ReadAll(*session_.QueryWhole(held.sql, held.params));
    } else {
      session_.Execute(held.sql, held.params);
    }
    held.answer->done = true;
  } catch (const DatabaseError& failure) {
    held.answer->failure = failure;
    held.answer->done = true;
    DropAll(failure);
    failure_ = failure;
    throw;
  }
}

void HeldInTurn::DropAll(const DatabaseError& failure) {
  for (Held& held : held_) {
    held.answer->failure = failure;
    held.answer->done = true;
  }
  held_.clear();
}

}  // namespace fa
