/*
 * Runs a query through a Connection and steps forward over its rows, which come from one of two
 * sources behind the same calls. The Open overloads end in Run, which closes the earlier result,
 * asks the session for a cursor and hands it to Attach. Attach either drains the cursor into a
 * RowStore or keeps it and fetches one row into current_. MoveNext then advances position_ and
 * at_end_, and CurrentRow reads from the side that client_side_ names. Field and Fields hold a
 * bare pointer to the recordset, so they must not outlive it.
 */
#include "ado/Recordset.h"

#include <stdexcept>
#include <utility>

#include "ado/AdoConstants.h"
#include "ado/Command.h"
#include "ado/ConnectionString.h"
#include "ado/RowStore.h"

namespace fa {

namespace {

ComError Closed() {
  return ComError(kErrAdoObjectClosed, "ADODB.Recordset",
                  "Operation is not allowed when the object is closed.");
}

ComError NoCurrentRecord() {
  return ComError(kErrAdoNoCurrentRecord, "ADODB.Recordset",
                  "Either BOF or EOF is True, or the current record has been deleted. Requested "
                  "operation requires a current record.");
}

}  // namespace

// Close empties the columns, so a Field kept past it gets std::out_of_range from at() rather than
// a stale name.
const std::string& Field::Name() const { return recordset_->Columns().at(index_).name; }

Variant Field::Value() const {
  const std::span<const Variant> row = recordset_->CurrentRow();
  if (index_ >= row.size()) throw std::out_of_range("Field index beyond the row");
  return row[index_];
}

VarType Field::Type() const { return recordset_->Columns().at(index_).type; }

std::size_t Fields::Count() const { return recordset_->Columns().size(); }

// The first match wins: of two columns whose names differ only in case, the second can be reached
// by position alone.
std::optional<std::size_t> Fields::Find(std::string_view name) const {
  const auto& columns = recordset_->Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (EqualsIgnoreCase(columns[i].name, name)) return i;
  }
  return std::nullopt;
}

Field Fields::Item(std::size_t index) const {
  if (index >= Count()) {
    throw ComError(kErrAdoItemNotFound, "ADODB.Fields",
                   "Item cannot be found in the collection corresponding to the requested name "
                   "or ordinal.");
  }
  return Field(recordset_, index);
}

Field Fields::Item(std::string_view name) const {
  const auto index = Find(name);
  if (!index) {
    throw ComError(kErrAdoItemNotFound, "ADODB.Fields",
                   "Item cannot be found in the collection corresponding to the requested name "
                   "or ordinal: " +
                       std::string(name));
  }
  return Field(recordset_, *index);
}

std::shared_ptr<Recordset> Recordset::Create() {
  return std::shared_ptr<Recordset>(new Recordset());  // NOLINT: private constructor
}

std::shared_ptr<Recordset> Recordset::FromCursor(std::shared_ptr<Connection> connection,
                                                 std::unique_ptr<Cursor> cursor,
                                                 std::int32_t cursor_location) {
  auto recordset = Create();
  recordset->connection_ = std::move(connection);
  recordset->Attach(std::move(cursor), cursor_location);
  return recordset;
}

void Recordset::SetActiveConnection(std::shared_ptr<Connection> connection) {
  connection_ = std::move(connection);
}

std::int32_t Recordset::CursorLocation() const {
  if (cursor_location_) return *cursor_location_;
  return connection_ ? connection_->CursorLocation() : ado::adUseServer;
}

void Recordset::Open(std::string_view sql, std::shared_ptr<Connection> connection,
                     std::int32_t /*cursor_type*/, std::int32_t lock_type,
                     std::int32_t /*options*/) {
  if (connection) connection_ = std::move(connection);
  Run(sql, {}, lock_type);
}

void Recordset::Open(std::string_view sql, const std::string& connect_string,
                     std::int32_t cursor_type, std::int32_t lock_type, std::int32_t options) {
  // The recordset's shared pointer keeps this connection alive. If opening it fails, the recordset
  // still has its earlier connection and rows.
  auto connection = Connection::Create();
  connection->Open(connect_string);
  Open(sql, std::move(connection), cursor_type, lock_type, options);
}

void Recordset::Open(Command& source, std::int32_t /*cursor_type*/, std::int32_t lock_type,
                     std::int32_t /*options*/) {
  // Replaces the connection even with a null one, unlike the overload above; Run then raises.
  connection_ = source.ActiveConnection();
  Run(source.CommandText(), source.GetParameters().Bound(), lock_type);
}

void Recordset::Run(std::string_view sql, const std::vector<BoundParameter>& params,
                    std::int32_t lock_type) {
  // Checked before Close, so a refused call leaves the earlier result readable. A query that fails
  // further down does not: by then the old rows are gone.
  if (!connection_ || !connection_->IsOpen()) {
    throw ComError(kErrAdoInvalidConnection, "ADODB.Recordset",
                   "The connection cannot be used to perform this operation. It is either closed "
                   "or invalid in this context.");
  }
  if (lock_type != ado::adLockUnspecified) lock_type_ = lock_type;
  Close();
  const std::int32_t location = CursorLocation();
  std::unique_ptr<Cursor> cursor = connection_->RunCommand([&](Session& session) {
    return location == ado::adUseClient ? session.QueryWhole(sql, params)
                                        : session.Query(sql, params);
  });
  Attach(std::move(cursor), location);
}

// Takes over a fresh cursor and stands on its first row, or at the end if there is none. The
// columns are copied first because the cursor is moved away on the server side and destroyed on
// return on the client side.
void Recordset::Attach(std::unique_ptr<Cursor> cursor, std::int32_t location) {
  columns_ = cursor->Columns();
  client_side_ = location == ado::adUseClient;
  open_ = true;
  position_ = 0;
  ReleaseRows();
  current_.clear();
  if (client_side_) {
    rows_ = RowStore::For(*cursor);
    // Each pass appends one row inside its own connection_->Run call, until AppendFrom returns
    // false.
    while (connection_->Run([&](Session&) { return rows_->AppendFrom(*cursor); })) {
    }
    at_end_ = rows_->RowCount() == 0;
  } else {
    cursor_ = std::move(cursor);
    at_end_ = !FetchIntoCurrent();
  }
}

bool Recordset::FetchIntoCurrent() {
  const bool fetched = connection_->Run([&](Session&) { return cursor_->Fetch(current_); });
  // Whatever the row before left in current_ must not pass for a row once the end is reached.
  if (!fetched) current_.clear();
  return fetched;
}

// Defined here because the header only declares RowStore, and destroying rows_ needs the whole
// type. Members go in reverse order of declaration, so cursor_ is destroyed before connection_ is
// let go.
Recordset::~Recordset() = default;

// The view points into rows_, so both go together. Without the reset to kNoRow, position 0 of the
// next result would match a remembered row 0 and return a view of freed storage.
void Recordset::ReleaseRows() noexcept {
  rows_.reset();
  viewed_ = {};
  viewed_row_ = kNoRow;
}

// Leaves connection_ and the settings in place, so a later Open without a connection runs on the
// same one. Closing twice does no harm.
void Recordset::Close() {
  open_ = false;
  cursor_.reset();
  ReleaseRows();
  current_.clear();
  columns_.clear();
  at_end_ = true;
}

// After the only row of a one-row server-side result is passed, position_ is 1 and this stays
// false while Eof is true; an empty result leaves position_ at 0 and makes both true.
bool Recordset::Bof() const {
  if (!open_) throw Closed();
  // Rows are only ever read forward, so BOF holds only for an empty result.
  return client_side_ ? rows_->RowCount() == 0 : (at_end_ && position_ == 0);
}

bool Recordset::Eof() const {
  if (!open_) throw Closed();
  return at_end_;
}

std::int64_t Recordset::RecordCount() const {
  if (!open_) throw Closed();
  return client_side_ ? static_cast<std::int64_t>(rows_->RowCount()) : -1;
}

void Recordset::MoveNext() {
  if (!open_) throw Closed();
  if (at_end_) throw NoCurrentRecord();
  if (client_side_) {
    // With 3 rows, moving on from position 2 gives 3 >= 3, the end; one more call then raises
    // instead of counting further.
    at_end_ = ++position_ >= rows_->RowCount();
  } else {
    ++position_;
    at_end_ = !FetchIntoCurrent();
  }
}

std::span<const Variant> Recordset::CurrentRow() const {
  if (!open_) throw Closed();
  if (at_end_) throw NoCurrentRecord();
  if (!client_side_) return current_;
  // Reading five fields of one row asks the store once. Comparing positions is enough, as MoveNext
  // changes position_ and ReleaseRows forgets the row.
  if (viewed_row_ != position_) {
    viewed_ = rows_->Row(position_);
    viewed_row_ = position_;
  }
  return viewed_;
}

}  // namespace fa
