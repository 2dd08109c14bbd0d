/*
 * Holds rows in a queue, filled from another cursor or handed over by the caller, and gives them
 * out from the front. Each fetch moves the values out and drops the row, so the rows can be read
 * only once.
 */
#include "ado/BufferedCursor.h"

#include <iterator>
#include <utility>

namespace fa {

std::unique_ptr<BufferedCursor> BufferedCursor::ReadAll(Cursor& source) {
  auto buffered = std::make_unique<BufferedCursor>();
  buffered->columns_ = source.Columns();
  for (std::vector<Variant> row; source.Fetch(row);) buffered->rows_.push_back(std::move(row));
  return buffered;
}

std::unique_ptr<BufferedCursor> BufferedCursor::Of(std::vector<ColumnInfo> columns,
                                                   std::deque<std::vector<Variant>> rows) {
  auto buffered = std::make_unique<BufferedCursor>();
  buffered->columns_ = std::move(columns);
  buffered->rows_ = std::move(rows);
  return buffered;
}

bool BufferedCursor::FetchAppend(std::vector<Variant>& values) {
  // At the end `values` stays as it was; before that, the row goes behind whatever the caller
  // already has there.
  if (rows_.empty()) return false;
  std::vector<Variant>& row = rows_.front();
  values.insert(values.end(), std::make_move_iterator(row.begin()),
                std::make_move_iterator(row.end()));
  rows_.pop_front();
  return true;
}

}  // namespace fa
