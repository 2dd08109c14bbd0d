// An ADO-style recordset: the rows of one query. A client-side recordset
// holds every row in memory (its record count is known); a server-side one
// fetches rows as it moves. Either keeps its connection open until closed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ado/Connection.h"
#include "ado/Provider.h"

namespace fa {

class Recordset;
class Command;
class RowStore;

// One column of the current row.
class Field {
 public:
  Field(const Recordset* recordset, std::size_t index) : recordset_(recordset), index_(index) {}
  [[nodiscard]] const std::string& Name() const;
  // The value in the current row, a copy of its own: on every engine it
  // stays as it is when the recordset moves on or closes. Raises ComError
  // kErrAdoNoCurrentRecord at BOF or EOF.
  [[nodiscard]] Variant Value() const;
  [[nodiscard]] VarType Type() const;

 private:
  const Recordset* recordset_;
  std::size_t index_;
};

class Fields {
 public:
  explicit Fields(const Recordset* recordset) : recordset_(recordset) {}
  [[nodiscard]] std::size_t Count() const;
  // By position (0-based) or by name (without regard to case). Raises
  // ComError kErrAdoItemNotFound when there is no such field.
  [[nodiscard]] Field Item(std::size_t index) const;
  [[nodiscard]] Field Item(std::string_view name) const;
  [[nodiscard]] std::optional<std::size_t> Find(std::string_view name) const;

 private:
  const Recordset* recordset_;
};

class Recordset : public Object {
 public:
  static std::shared_ptr<Recordset> Create();
  // A recordset over rows that a command already fetched or is fetching.
  static std::shared_ptr<Recordset> FromCursor(std::shared_ptr<Connection> connection,
                                               std::unique_ptr<Cursor> cursor,
                                               std::int32_t cursor_location);

  void SetActiveConnection(std::shared_ptr<Connection> connection);
  [[nodiscard]] const std::shared_ptr<Connection>& ActiveConnection() const { return connection_; }
  // Unset, the recordset takes its connection's location when it opens.
  [[nodiscard]] std::int32_t CursorLocation() const;
  void SetCursorLocation(std::int32_t location) { cursor_location_ = location; }
  [[nodiscard]] std::int32_t LockType() const { return lock_type_; }
  void SetLockType(std::int32_t lock_type) { lock_type_ = lock_type; }

  // Runs `sql` on `connection` (or on the active connection when null).
  // Cursor type, lock type and options of -1 leave the recordset's settings.
  // Raises the provider's error.
  void Open(std::string_view sql, std::shared_ptr<Connection> connection = nullptr,
            std::int32_t cursor_type = -1, std::int32_t lock_type = -1, std::int32_t options = -1);
  // The same on a connection of its own, opened from `connect_string`.
  void Open(std::string_view sql, const std::string& connect_string, std::int32_t cursor_type = -1,
            std::int32_t lock_type = -1, std::int32_t options = -1);
  // Runs the command, with its parameters, on the command's connection.
  void Open(Command& source, std::int32_t cursor_type = -1, std::int32_t lock_type = -1,
            std::int32_t options = -1);
  void Close();
  [[nodiscard]] bool IsOpen() const { return open_; }

  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  [[nodiscard]] bool Bof() const;
  [[nodiscard]] bool Eof() const;
  // Rows in a client-side recordset; -1 for a server-side one.
  [[nodiscard]] std::int64_t RecordCount() const;
  void MoveNext();
  [[nodiscard]] Fields GetFields() const { return Fields(this); }

  [[nodiscard]] const std::vector<ColumnInfo>& Columns() const { return columns_; }
  // The values of the current row, without copying them, for a reader of
  // many rows. The view is valid until the recordset moves or closes, and
  // no longer, on every engine: whoever keeps a value copies it.
  // REQUIRES: a current row (not BOF or EOF); raises otherwise.
  [[nodiscard]] std::span<const Variant> CurrentRow() const;

 private:
  Recordset() = default;
  // Runs the query on the active connection and reads its rows.
  void Run(std::string_view sql, const std::vector<BoundParameter>& params, std::int32_t lock_type);
  void Attach(std::unique_ptr<Cursor> cursor, std::int32_t location);
  bool FetchIntoCurrent();
  // Gives the rows' storage back for the next client-side recordset.
  void ReleaseRows() noexcept;

  std::shared_ptr<Connection> connection_;
  std::optional<std::int32_t> cursor_location_;
  std::int32_t lock_type_ = 1;  // adLockReadOnly: the layer offers no updates
  bool open_ = false;
  std::vector<ColumnInfo> columns_;
  // Client-side: every row, read whole when the recordset opens.
  std::unique_ptr<RowStore> rows_;
  // The current row's values as rows_ gave them, asked for once per row
  // however many fields a caller reads.
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  mutable std::span<const Variant> viewed_;
  mutable std::size_t viewed_row_ = kNoRow;
  // Server-side: the current row.
  std::vector<Variant> current_;
  std::unique_ptr<Cursor> cursor_;
  std::size_t position_ = 0;  // index of the current row
  bool at_end_ = true;
  bool client_side_ = false;
};

}  // namespace fa
