// The held statements of a session that runs one statement at a time
// (SQLite, ODBC): each held statement runs in its turn, when an answer
// held after it is wanted or before the session's next other command.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ado/Provider.h"

namespace fa {

class HeldInTurn {
 public:
  // Runs the held statements through `session`, which owns this queue.
  explicit HeldInTurn(Session& session) : session_(session) {}
  HeldInTurn(const HeldInTurn&) = delete;
  HeldInTurn& operator=(const HeldInTurn&) = delete;

  // Session::Hold. `pending_begin` is the session's BEGIN while it waits
  // for the transaction's first statement (null once sent): a read ahead
  // of the locks runs now, before it.
  std::shared_ptr<HeldAnswer> Hold(HeldKind kind, std::string_view sql,
                                   const std::vector<BoundParameter>& params,
                                   const char*& pending_begin);
  // Session::TakeHeld, SendHeld, FlushHeld and DropHeld.
  std::unique_ptr<Cursor> Take(HeldAnswer& answer);
  void Send();
  void Drop();

 private:
  struct Held {
    std::string sql;
    std::vector<BoundParameter> params;
    std::shared_ptr<HeldAnswer> answer;
    bool wants_rows = false;
  };

  // Runs the read now, outside the transaction whose BEGIN still waits.
  std::shared_ptr<HeldAnswer> RunAheadOfBegin(const char*& pending_begin, std::string_view sql,
                                              const std::vector<BoundParameter>& params);
  // Runs the first held statement; on failure the rest is dropped with it.
  void RunFirst();
  void DropAll(const DatabaseError& failure);

  Session& session_;
  std::deque<Held> held_;
  std::optional<DatabaseError> failure_;
};

}  // namespace fa
