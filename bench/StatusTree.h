// The tree of statuses every side of the status benchmarks runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StatusSides.h"

namespace fa::bench {

constexpr std::size_t kReadKeyCount = 1'024;

// A code change that carries a subtree under another parent, one level deeper.
struct SubtreeMove {
  const TreeRow* node = nullptr;
  std::string new_number;
};

// A realistic code tree of exactly the requested size, in the order parents
// before children, ids from 1. Ten top codes share the rows evenly; each
// splits into ten codes, each of those into groups of leaves and a leaf of
// its own (see ChildSizes): three to four levels, most rows at the bottom.
// For a table whose size is a multiple of 100, each top code holds exactly
// 10% of it and the first nine level-2 codes under each exactly 1%.
class StatusTree {
 public:
  explicit StatusTree(std::int32_t rows);

  [[nodiscard]] const std::vector<TreeRow>& Rows() const { return rows_; }

  // Rows to read, spread over the table in a fixed pseudo-random order.
  [[nodiscard]] std::vector<const TreeRow*> ReadKeys() const;

  // A new leaf under the first level-3 code with children in the second half
  // of the table: a code added to an existing group.
  [[nodiscard]] NewStatus NewLeaf() const;

  // The first leaf in the second half of the table.
  [[nodiscard]] const TreeRow& RenameTarget() const;

  // The first code at level 1 or 2 whose subtree holds exactly `size` rows,
  // moved under the first code of its own level in another top code.
  [[nodiscard]] std::optional<SubtreeMove> MoveOfSize(std::int32_t size) const;

 private:
  // Adds `rows` rows beneath the row at `parent_index` (or at the top when
  // `level` is 0).
  void AddChildren(const std::string& parent_number, std::size_t parent_index, std::int32_t level,
                   std::int32_t rows);

  // The subtree sizes of the children of a code at `level` (0: the top)
  // with `rows` rows beneath it. A level-2 code has about the square root
  // of its size of groups of leaves, and one child that is a leaf itself,
  // so that branches end at level 3 as well as at level 4.
  static std::vector<std::int32_t> ChildSizes(std::int32_t level, std::int32_t rows);

  // `rows` split into `count` sizes that differ by one at most, larger first.
  static std::vector<std::int32_t> EvenSplit(std::int32_t rows, std::int32_t count);

  template <typename Predicate>
  const TreeRow& FirstFromMiddle(Predicate predicate) const;

  static std::string NextChildNumber(const TreeRow& parent);

  std::vector<TreeRow> rows_;
};

}  // namespace fa::bench
