// Small helpers of the provider tests: reading a first row, naming a value
// in a failure message, catching the error an action must raise.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ado/Provider.h"

namespace fa::test {

// The values of the first row of `sql`, or none when it has no row.
inline std::vector<Variant> FirstRow(Session& session, const std::string& sql,
                                     const std::vector<BoundParameter>& params = {}) {
  std::vector<Variant> row;
  session.Query(sql, params)->Fetch(row);
  return row;
}

// Writes `sent` into `column` of a new row `id` of the test table "item"
// and returns the value read back from it.
inline Variant WrittenAndReadBack(Session& session, std::int32_t id, const std::string& column,
                                  const BoundParameter& sent) {
  EXPECT_EQ(session.Execute("INSERT INTO item (id, " + column + ") VALUES (?, ?)", {{id}, sent}),
            1);
  const std::vector<Variant> row =
      FirstRow(session, "SELECT " + column + " FROM item WHERE id = ?", {{id}});
  EXPECT_EQ(row.size(), 1u);
  return row.empty() ? Variant() : row[0];
}

// The value's type and text, for failure messages.
inline std::string Describe(const Variant& value) {
  Variant text;
  if (value.IsText()) {
    text = value.Text().substr(0, 80);
  } else if (ChangeType(text, value, VT_BSTR) != kOk) {
    text = "?";
  }
  return std::to_string(value.Type()) + ":" + text.Text();
}

// Runs `action`, which must raise a DatabaseError, and returns that error;
// nothing when it raised none.
template <typename Action>
std::optional<DatabaseError> FailureOf(Action action) {
  try {
    action();
  } catch (const DatabaseError& error) {
    return error;
  }
  return std::nullopt;
}

// Checks the cursor's columns, names and types, against `expected`, and
// that it has no row.
inline void ExpectColumnsAndNoRow(Cursor& cursor, const std::vector<ColumnInfo>& expected) {
  ASSERT_EQ(cursor.Columns().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cursor.Columns()[i].name, expected[i].name) << "column " << i;
    EXPECT_EQ(cursor.Columns()[i].type, expected[i].type) << expected[i].name;
  }
  std::vector<Variant> row;
  EXPECT_FALSE(cursor.Fetch(row));
}

}  // namespace fa::test
