// A session of an engine that runs one statement at a time (SQLite, ODBC):
// its held statements run in their turn (HeldInTurn), and its BEGIN waits
// for the transaction's first statement, so that a read ahead of the locks
// can still run before it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ado/HeldInTurn.h"
#include "ado/Provider.h"

namespace fa {

class InTurnSession : public Session {
 public:
  std::shared_ptr<HeldAnswer> Hold(HeldKind kind, std::string_view sql,
                                   const std::vector<BoundParameter>& params) final {
    return held_.Hold(kind, sql, params, pending_begin_);
  }
  std::unique_ptr<Cursor> TakeHeld(HeldAnswer& answer) final { return held_.Take(answer); }
  void SendHeld() final { held_.Send(); }
  void FlushHeld() final { held_.Send(); }
  void DropHeld() final { held_.Drop(); }

 protected:
  // The BEGIN of the transaction, until its first statement sends it; the
  // session sends it, and clears it when the transaction ends.
  const char* pending_begin_ = nullptr;

 private:
  HeldInTurn held_{*this};
};

}  // namespace fa
