// The rows of one PostgreSQL command, received one by one (single-row
// mode) as they are fetched, so that memory stays flat however many rows
// there are.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ado/Provider.h"
#include "providers/PostgresConnection.h"
#include "providers/PostgresValues.h"

namespace fa {

class PostgresCursor : public Cursor, private PostgresResultReader {
 public:
  // Reads the rows of the command in progress on `connection`, `first`
  // being its first result with columns (null when it has none: the
  // cursor then has no columns and no rows). Results of later statements
  // of a batch are read and dropped after the rows. `may_cancel`: a cursor
  // destroyed before its end may have the server stop the command (true
  // only for a command whose stop undoes nothing wanted).
  PostgresCursor(std::shared_ptr<PostgresConnection> connection, PgResultPtr first,
                 bool may_cancel);
  // The rows of `whole`, a result already received in full (or null: no
  // columns, no rows); the connection is not read again.
  static std::unique_ptr<PostgresCursor> OfWholeResult(
      std::shared_ptr<PostgresConnection> connection, PgResultPtr whole);
  ~PostgresCursor() override;
  PostgresCursor(const PostgresCursor&) = delete;
  PostgresCursor& operator=(const PostgresCursor&) = delete;

  [[nodiscard]] const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool FetchAppend(std::vector<Variant>& values) override;

 private:
  void DescribeColumns();
  void ReadRemaining() noexcept override;
  // The next row from the connection (or from the result in hand).
  bool FetchReceived(std::vector<Variant>& values);
  void AppendRow(int index, std::vector<Variant>& values) const;
  // Takes the next result of the command. Raises DatabaseError.
  void Advance();
  // The rows are all here: drops the rest of the command's results,
  // keeping their first failure to raise after the rows.
  void FinishReceiving();

  std::shared_ptr<PostgresConnection> connection_;
  bool may_cancel_;
  std::vector<ColumnInfo> columns_;
  std::vector<PgColumnKind> kinds_;
  PgResultPtr current_;  // the result whose rows are being read
  int next_row_ = 0;
  bool receiving_ = false;                     // results of the command are still to come
  std::deque<std::vector<Variant>> buffered_;  // read ahead to free the connection
  std::optional<DatabaseError> pending_failure_;
};

}  // namespace fa
