/*
 * Keeps columns in the order they were first set and searches them linearly without regard to
 * case, so no name occurs twice.
 */
#include <fastatus/Row.h>

#include "values/Text.h"

namespace fastatus {

Row::Row(std::initializer_list<Column> columns) {
  for (const auto& [column, value] : columns) Set(column, value);
}

void Row::Set(std::string_view column, Value value) {
  for (auto& [name, held] : columns_) {
    if (fa::EqualsIgnoreCase(name, column)) {
      // Only the value changes; the name keeps its first spelling and place.
      held = std::move(value);
      return;
    }
  }
  columns_.emplace_back(std::string(column), std::move(value));
}

bool Row::Has(std::string_view column) const {
  for (const auto& [name, held] : columns_) {
    if (fa::EqualsIgnoreCase(name, column)) return true;
  }
  return false;
}

Value Row::Get(std::string_view column) const {
  for (const auto& [name, held] : columns_) {
    if (fa::EqualsIgnoreCase(name, column)) return held;
  }
  // Has tells a missing column from one holding a default Value.
  return Value();
}

}  // namespace fastatus
