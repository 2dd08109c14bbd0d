/*
 * Turns a held answer into a recordset on first use and keeps it, as the session gives the rows
 * out only once.
 */
#include "ado/HeldRows.h"

#include <utility>

#include "ado/AdoConstants.h"
#include "runtime/Transaction.h"

namespace fa {

HeldRows::HeldRows(std::shared_ptr<Connection> connection, std::shared_ptr<HeldAnswer> answer)
    : connection_(std::move(connection)), answer_(std::move(answer)) {}

std::shared_ptr<Recordset> HeldRows::Get() {
  return Transaction::Gated([&] { return GetUngated(); });
}

std::shared_ptr<Recordset> HeldRows::GetUngated() {
  if (rows_) return rows_;
  std::unique_ptr<Cursor> cursor =
      connection_->Run([&](Session& session) { return session.TakeHeld(*answer_); });
  // Not reached when TakeHeld raises: rows_ stays null and the next call asks again.
  rows_ = Recordset::FromCursor(connection_, std::move(cursor), ado::adUseClient);
  return rows_;
}

}  // namespace fa
