/*
 * Builds a tree of status rows whose shape depends only on the row count, then picks from it the
 * rows to read, rename, extend or move. The constructor fills rows_ depth first, so a row directly
 * precedes its subtree and its id is its index plus one. Pointers and references handed out lead
 * into rows_ and hold only while that vector stays unchanged.
 */
#include "StatusTree.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>

#include "BenchSupport.h"

namespace fa::bench {

StatusTree::StatusTree(std::int32_t rows) {
  rows_.reserve(static_cast<std::size_t>(rows));
  AddChildren("", 0, 0, rows);
}

// Searches the second half first and falls back to the start; throws when no row matches, as in an
// empty tree.
template <typename Predicate>
const TreeRow& StatusTree::FirstFromMiddle(Predicate predicate) const {
  const auto middle = rows_.begin() + static_cast<std::ptrdiff_t>(rows_.size() / 2);
  auto found = std::find_if(middle, rows_.end(), predicate);
  if (found == rows_.end()) found = std::find_if(rows_.begin(), rows_.end(), predicate);
  if (found == rows_.end()) throw std::logic_error("the tree has no row of the kind sought");
  return *found;
}

std::vector<const TreeRow*> StatusTree::ReadKeys() const {
  // The fixed seed makes the picks repeatable; a row may occur twice, and the tree must not be
  // empty.
  std::mt19937 random(20240229);
  std::uniform_int_distribution<std::size_t> pick(0, rows_.size() - 1);
  std::vector<const TreeRow*> keys;
  for (std::size_t i = 0; i < kReadKeyCount; ++i) keys.push_back(&rows_[pick(random)]);
  return keys;
}

NewStatus StatusTree::NewLeaf() const {
  const TreeRow& parent =
      FirstFromMiddle([](const TreeRow& row) { return row.level == 3 && row.children > 0; });
  const std::string number = NextChildNumber(parent);
  return {number, "新增 " + number, 1};
}

const TreeRow& StatusTree::RenameTarget() const {
  return FirstFromMiddle([](const TreeRow& row) { return row.children == 0; });
}

std::optional<SubtreeMove> StatusTree::MoveOfSize(std::int32_t size) const {
  const auto node = std::find_if(rows_.begin(), rows_.end(), [size](const TreeRow& row) {
    return row.level <= 2 && row.subtree_rows == size;
  });
  if (node == rows_.end()) return std::nullopt;
  const std::string top = node->number.substr(0, node->number.find('.'));
  // A parent under another top segment can't lie inside the moved subtree: 01.02 can go below
  // 02.01, becoming 02.01.11 if that has ten children.
  const auto parent = std::find_if(rows_.begin(), rows_.end(), [&](const TreeRow& row) {
    return row.level == node->level && row.number.rfind(top, 0) != 0;
  });
  if (parent == rows_.end()) return std::nullopt;
  return SubtreeMove{&*node, NextChildNumber(*parent)};
}

void StatusTree::AddChildren(const std::string& parent_number, std::size_t parent_index,
                             std::int32_t level, std::int32_t rows) {
  if (rows == 0) return;
  const std::vector<std::int32_t> sizes = ChildSizes(level, rows);
  const auto count = static_cast<std::int32_t>(sizes.size());
  // Siblings share one width, so text order matches numeric order: 120 children run from 001 to
  // 120.
  const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
  const std::int32_t parent_id = level == 0 ? 0 : rows_[parent_index].id;
  if (level > 0) {
    rows_[parent_index].children = count;
    rows_[parent_index].detail = 0;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string segment = ZeroPadded(i + 1, width);
    const std::string number = parent_number.empty() ? segment : parent_number + "." + segment;
    const std::size_t index = rows_.size();
    TreeRow row;
    row.id = static_cast<std::int32_t>(index + 1);
    row.number = number;
    row.name = "状态 " + number;
    row.level = level + 1;
    row.parent = parent_id;
    row.whether_depr = row.id % 4 == 0 ? 0 : 1;
    row.short_number = segment;
    row.subtree_rows = sizes[i];
    // The row must be stored before the recursion, which reaches it by index to read its id and
    // set its child count.
    rows_.push_back(std::move(row));
    AddChildren(number, index, level + 1, sizes[i] - 1);
  }
}

// At level 2, ten rows become 3, 3, 3 and 1: groups by square root, plus a lone leaf.
std::vector<std::int32_t> StatusTree::ChildSizes(std::int32_t level, std::int32_t rows) {
  if (level < 2) return EvenSplit(rows, std::min(rows, 10));
  if (level > 2 || rows < 3) return std::vector<std::int32_t>(static_cast<std::size_t>(rows), 1);
  std::vector<std::int32_t> sizes =
      EvenSplit(rows - 1, static_cast<std::int32_t>(std::sqrt(rows - 1)));
  sizes.push_back(1);
  return sizes;
}

std::vector<std::int32_t> StatusTree::EvenSplit(std::int32_t rows, std::int32_t count) {
  std::vector<std::int32_t> sizes;
  // The first parts absorb the remainder: 23 rows in 10 parts give three of 3 and seven of 2.
  for (std::int32_t i = 0; i < count; ++i)
    sizes.push_back(rows / count + (i < rows % count ? 1 : 0));
  return sizes;
}

std::string StatusTree::NextChildNumber(const TreeRow& parent) {
  const std::int32_t next = parent.children + 1;
  return parent.number + "." +
         ZeroPadded(next, std::max<std::size_t>(2, std::to_string(next).size()));
}

}  // namespace fa::bench
