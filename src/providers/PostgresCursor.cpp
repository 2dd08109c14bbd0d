/*
 * Turns the results of one PostgreSQL command into rows of Variants, pulling them from the
 * connection as the caller fetches. While results are still to come, the cursor is registered as
 * the connection's reader, so that StartCommand can have it move the rest into memory before
 * another command goes out. Fetching therefore serves buffered rows first, then the result in
 * hand, then new results, and last a failure held back until the rows were delivered.
 */
#include "providers/PostgresCursor.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace fa {

PostgresCursor::PostgresCursor(std::shared_ptr<PostgresConnection> connection, PgResultPtr first,
                               bool may_cancel)
    : connection_(std::move(connection)), may_cancel_(may_cancel), current_(std::move(first)) {
  if (!current_) return;
  DescribeColumns();
  receiving_ = true;
  connection_->SetReader(this);
  // This status means that no more rows follow for this statement, so the connection can be freed
  // at once while the rows stay in current_.
  if (PQresultStatus(current_.get()) == PGRES_TUPLES_OK) FinishReceiving();
}

std::unique_ptr<PostgresCursor> PostgresCursor::OfWholeResult(
    std::shared_ptr<PostgresConnection> connection, PgResultPtr whole) {
  // With a null first result the constructor neither registers a reader nor sets receiving_, so
  // the destructor leaves the connection alone.
  auto cursor = std::make_unique<PostgresCursor>(std::move(connection), nullptr, false);
  cursor->current_ = std::move(whole);
  if (cursor->current_) cursor->DescribeColumns();
  return cursor;
}

void PostgresCursor::DescribeColumns() {
  const int count = PQnfields(current_.get());
  columns_.reserve(static_cast<std::size_t>(count));
  kinds_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const PgColumnKind kind = ColumnKindForType(PQftype(current_.get(), i));
    kinds_.push_back(kind);
    columns_.push_back(ColumnInfo{PQfname(current_.get(), i), VarTypeOf(kind)});
  }
}

PostgresCursor::~PostgresCursor() {
  if (!receiving_) return;
  connection_->ClearReader(this);
  connection_->Abandon(may_cancel_);
}

bool PostgresCursor::FetchAppend(std::vector<Variant>& values) {
  if (!buffered_.empty()) {
    std::vector<Variant>& row = buffered_.front();
    values.insert(values.end(), std::make_move_iterator(row.begin()),
                  std::make_move_iterator(row.end()));
    buffered_.pop_front();
    return true;
  }
  if (FetchReceived(values)) return true;
  if (pending_failure_) {
    // Cleared before the throw, so the failure is raised once and a later fetch reports the end.
    const DatabaseError failure = std::move(*pending_failure_);
    pending_failure_.reset();
    throw failure;
  }
  return false;
}

void PostgresCursor::ReadRemaining() noexcept {
  try {
    std::vector<Variant> row;
    while (FetchReceived(row)) {
      buffered_.push_back(std::move(row));
      row.clear();  // a moved-from vector holds nothing certain
    }
  } catch (const DatabaseError& failure) {
    // Kept for this cursor's own reader to meet after the buffered rows, rather than failing the
    // command that needs the connection.
    pending_failure_ = failure;
  }
}

bool PostgresCursor::FetchReceived(std::vector<Variant>& values) {
  while (true) {
    if (current_ && next_row_ < PQntuples(current_.get())) {
      AppendRow(next_row_++, values);
      return true;
    }
    current_.reset();
    if (!receiving_) return false;
    Advance();
  }
}

void PostgresCursor::AppendRow(int index, std::vector<Variant>& values) const {
  const PGresult* result = current_.get();
  values.reserve(values.size() + kinds_.size());
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    const int column = static_cast<int>(i);
    // libpq returns an empty string for a null too, so only this test tells the two apart.
    if (PQgetisnull(result, index, column) != 0) {
      values.push_back(Variant::MakeNull());
      continue;
    }
    const std::string_view text(PQgetvalue(result, index, column),
                                static_cast<std::size_t>(PQgetlength(result, index, column)));
    values.push_back(ValueFromText(kinds_[i], text));
  }
}

void PostgresCursor::Advance() {
  PgResultPtr result = connection_->NextResult();
  if (!result) {
    receiving_ = false;
    connection_->ClearReader(this);
    return;
  }
  switch (PQresultStatus(result.get())) {
    case PGRES_SINGLE_TUPLE:
#ifdef LIBPQ_HAS_CHUNK_MODE
    case PGRES_TUPLES_CHUNK:
#endif
      current_ = std::move(result);
      next_row_ = 0;
      return;
    case PGRES_TUPLES_OK:  // the end of the rows; holds them all when not sent one by one
      current_ = std::move(result);
      next_row_ = 0;
      FinishReceiving();
      return;
    default:
      break;
  }
  // A result without rows leaves current_ empty, and FetchReceived loops to ask for the next one.
  if (!PostgresConnection::IsFailure(result.get())) return;
  const DatabaseError failure = connection_->ErrorOf(result.get());
  // Cleared before the throw, so that the destructor does not abandon a command already drained
  // here.
  receiving_ = false;
  connection_->ClearReader(this);
  connection_->DrainResults();
  throw failure;
}

void PostgresCursor::FinishReceiving() {
  receiving_ = false;
  connection_->ClearReader(this);
  if (std::optional<DatabaseError> failure = connection_->DrainResults()) {
    pending_failure_ = std::move(failure);
  }
}

}  // namespace fa
