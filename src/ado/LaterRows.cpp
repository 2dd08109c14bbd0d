/*
 * Takes a statement's rows through Connection::Run, which records a failure in Errors, and keeps
 * the recordset so that repeated calls return the same one.
 */
#include "ado/LaterRows.h"

#include <utility>

#include "ado/AdoConstants.h"

namespace fa {

LaterRows::LaterRows(std::shared_ptr<Connection> connection, std::shared_ptr<LaterResult> result)
    : connection_(std::move(connection)), result_(std::move(result)) {}

std::shared_ptr<Recordset> LaterRows::Get() {
  if (rows_) return rows_;
  std::unique_ptr<Cursor> cursor =
      connection_->Run([&](Session& session) { return session.TakeLater(*result_); });
  rows_ = Recordset::FromCursor(connection_, std::move(cursor), ado::adUseClient);
  return rows_;
}

}  // namespace fa
