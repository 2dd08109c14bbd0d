// Rows already read into memory, handed out as a cursor: what a statement
// sent ahead of time answered, kept until its caller reads it, or rows
// that the caller worked out itself.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "ado/Provider.h"

namespace fa {

class BufferedCursor : public Cursor {
 public:
  // Reads every row of `source` now. Raises what `source` raises.
  static std::unique_ptr<BufferedCursor> ReadAll(Cursor& source);
  // `rows`, each with one value per column of `columns`.
  static std::unique_ptr<BufferedCursor> Of(std::vector<ColumnInfo> columns,
                                            std::deque<std::vector<Variant>> rows);

  [[nodiscard]] const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool FetchAppend(std::vector<Variant>& values) override;

 private:
  std::vector<ColumnInfo> columns_;
  std::deque<std::vector<Variant>> rows_;
};

}  // namespace fa
