// A floor's connection to its SQLite database, opened as the component's
// provider opens one, and the calls the floors make on it, each raising
// SQLite's message when it fails.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>

#include "SqliteClient.h"

namespace fa::bench {

class SqliteConnection {
 public:
  // Opens `file` with the settings the component's provider uses (WAL and
  // synchronous FULL), so that commits cost the same on every side.
  explicit SqliteConnection(const std::string& file);

  [[nodiscard]] sqlite3* Handle() const { return db_.get(); }

  // A statement prepared to be run many times.
  SqliteStatement Compile(const std::string& sql);
  void Exec(const char* sql);
  // Steps `statement`, which returns no row, to its end and resets it.
  void Run(const SqliteStatement& statement);

  void Bind(const SqliteStatement& statement, int index, std::int32_t value);
  // Binds without a copy: the text must outlive the statement's next step,
  // which a temporary would not.
  void Bind(const SqliteStatement& statement, int index, const std::string& value);
  void Bind(const SqliteStatement& statement, int index, std::string&& value) = delete;
  // Binds `values` to parameters 1, 2, ... in order, as Bind does each.
  template <typename... Values>
  void BindAll(const SqliteStatement& statement, Values&&... values) {
    int index = 0;
    (Bind(statement, ++index, std::forward<Values>(values)), ...);
  }

  // Raises SQLite's message unless `rc` is `expected`.
  void Check(int rc, int expected = SQLITE_OK) const;

 private:
  SqliteDatabase db_;
};

}  // namespace fa::bench
