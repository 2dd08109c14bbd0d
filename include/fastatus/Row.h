// One status as columns and values ("FID", "FNumber", "FName", ...), and the
// fields a caller writes in the same form. Column names compare without
// regard to letter case, as the table's do.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fastatus/Value.h"

namespace fastatus {

class Row {
 public:
  using Column = std::pair<std::string, Value>;

  Row() = default;
  Row(std::initializer_list<Column> columns);

  // Sets `column`, replacing its value when it is there already.
  void Set(std::string_view column, Value value);
  [[nodiscard]] bool Has(std::string_view column) const;
  // The value of `column`; nothing when the row has no such column.
  [[nodiscard]] Value Get(std::string_view column) const;

  [[nodiscard]] std::size_t Size() const { return columns_.size(); }
  [[nodiscard]] auto begin() const { return columns_.begin(); }
  [[nodiscard]] auto end() const { return columns_.end(); }

 private:
  std::vector<Column> columns_;
};

}  // namespace fastatus
