// The tree of statuses every side of the status benchmarks runs on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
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
  explicit StatusTree(std::int32_t rows) {
    rows_.reserve(static_cast<std::size_t>(rows));
    AddChildren("", 0, 0, rows);
  }

  [[nodiscard]] const std::vector<TreeRow>& Rows() const { return rows_; }

  // Rows to read, spread over the table in a fixed pseudo-random order.
  [[nodiscard]] std::vector<const TreeRow*> ReadKeys() const {
    std::mt19937 random(20240229);
    std::uniform_int_distribution<std::size_t> pick(0, rows_.size() - 1);
    std::vector<const TreeRow*> keys;
    for (std::size_t i = 0; i < kReadKeyCount; ++i) keys.push_back(&rows_[pick(random)]);
    return keys;
  }

  // A new leaf under the first level-3 code with children in the second half
  // of the table: a code added to an existing group.
  [[nodiscard]] NewStatus NewLeaf() const {
    const TreeRow& parent =
        FirstFromMiddle([](const TreeRow& row) { return row.level == 3 && row.children > 0; });
    const std::string number = NextChildNumber(parent);
    return {number, "新增 " + number, 1};
  }

  // The first leaf in the second half of the table.
  [[nodiscard]] const TreeRow& RenameTarget() const {
    return FirstFromMiddle([](const TreeRow& row) { return row.children == 0; });
  }

  // The first code at level 1 or 2 whose subtree holds exactly `size` rows,
  // moved under the first code of its own level in another top code.
  [[nodiscard]] std::optional<SubtreeMove> MoveOfSize(std::int32_t size) const {
    const auto node = std::find_if(rows_.begin(), rows_.end(), [size](const TreeRow& row) {
      return row.level <= 2 && row.subtree_rows == size;
    });
    if (node == rows_.end()) return std::nullopt;
    const std::string top = node->number.substr(0, node->number.find('.'));
    const auto parent = std::find_if(rows_.begin(), rows_.end(), [&](const TreeRow& row) {
      return row.level == node->level && row.number.rfind(top, 0) != 0;
    });
    if (parent == rows_.end()) return std::nullopt;
    return SubtreeMove{&*node, NextChildNumber(*parent)};
  }

 private:
  // Adds `rows` rows beneath the row at `parent_index` (or at the top when
  // `level` is 0).
  void AddChildren(const std::string& parent_number, std::size_t parent_index, std::int32_t level,
                   std::int32_t rows) {
    if (rows == 0) return;
    const std::vector<std::int32_t> sizes = ChildSizes(level, rows);
    const auto count = static_cast<std::int32_t>(sizes.size());
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    const std::int32_t parent_id = level == 0 ? 0 : rows_[parent_index].id;
    if (level > 0) rows_[parent_index].children = count;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::string segment = ZeroPadded(i + 1, width);
      const std::string number = parent_number.empty() ? segment : parent_number + "." + segment;
      const std::size_t index = rows_.size();
      const auto id = static_cast<std::int32_t>(index + 1);
      rows_.push_back(
          {id, number, "状态 " + number, level + 1, parent_id, id % 4 == 0 ? 0 : 1, sizes[i], 0});
      AddChildren(number, index, level + 1, sizes[i] - 1);
    }
  }

  // The subtree sizes of the children of a code at `level` (0: the top)
  // with `rows` rows beneath it. A level-2 code has about the square root
  // of its size of groups of leaves, and one child that is a leaf itself,
  // so that branches end at level 3 as well as at level 4.
  static std::vector<std::int32_t> ChildSizes(std::int32_t level, std::int32_t rows) {
    if (level < 2) return EvenSplit(rows, std::min(rows, 10));
    if (level > 2 || rows < 3) return std::vector<std::int32_t>(static_cast<std::size_t>(rows), 1);
    std::vector<std::int32_t> sizes =
        EvenSplit(rows - 1, static_cast<std::int32_t>(std::sqrt(rows - 1)));
    sizes.push_back(1);
    return sizes;
  }

  // `rows` split into `count` sizes that differ by one at most, larger first.
  static std::vector<std::int32_t> EvenSplit(std::int32_t rows, std::int32_t count) {
    std::vector<std::int32_t> sizes;
    for (std::int32_t i = 0; i < count; ++i)
      sizes.push_back(rows / count + (i < rows % count ? 1 : 0));
    return sizes;
  }

  template <typename Predicate>
  const TreeRow& FirstFromMiddle(Predicate predicate) const {
    const auto middle = rows_.begin() + static_cast<std::ptrdiff_t>(rows_.size() / 2);
    auto found = std::find_if(middle, rows_.end(), predicate);
    if (found == rows_.end()) found = std::find_if(rows_.begin(), rows_.end(), predicate);
    if (found == rows_.end()) throw std::logic_error("the tree has no row of the kind sought");
    return *found;
  }

  static std::string NextChildNumber(const TreeRow& parent) {
    const std::int32_t next = parent.children + 1;
    return parent.number + "." +
           ZeroPadded(next, std::max<std::size_t>(2, std::to_string(next).size()));
  }

  std::vector<TreeRow> rows_;
};

}  // namespace fa::bench
