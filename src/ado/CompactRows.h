// The rows of a client-side recordset kept compact: every value of every
// row one after another in one buffer of bytes, each a tag and what the
// tag needs (an integer, a double, the bytes of a text). A long list costs
// a few bytes per value instead of a Variant each, and a row's values are
// built only when it is read, into storage that the next row reuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "values/Variant.h"

namespace fa {

class CompactRows {
 public:
  // Starts a row; its values follow, one Add each, in column order.
  void BeginRow() { row_starts_.push_back(bytes_.size()); }
  void Add(std::int16_t value) { Put(Tag::kInt16, value); }
  void Add(std::uint8_t value) { Put(Tag::kByte, value); }
  void Add(bool value) { Put(value ? Tag::kTrue : Tag::kFalse); }
  void Add(std::int32_t value) { Put(Tag::kInt32, value); }
  void Add(std::int64_t value) { Put(Tag::kInt64, value); }
  void Add(double value) { Put(Tag::kDouble, value); }
  void Add(std::string_view text) {
    Put(Tag::kText, static_cast<std::uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  // Any value; those with no compact form are kept as they are.
  void Add(const Variant& value);

  [[nodiscard]] std::size_t RowCount() const { return row_starts_.size(); }
  // The values of row `row`, `width` of them, built into `values` (whose
  // storage is reused from one row to the next).
  void Read(std::size_t row, std::size_t width, std::vector<Variant>& values) const;
  void Clear() noexcept;

 private:
  enum class Tag : std::uint8_t {
    kEmpty,
    kNull,
    kInt16,
    kByte,
    kFalse,
    kTrue,
    kInt32,
    kInt64,
    kDouble,
    kText,
    kKept,
  };

  void Put(Tag tag) { bytes_.push_back(static_cast<char>(tag)); }
  template <typename T>
  void Put(Tag tag, T value) {
    char bytes[1 + sizeof value];
    bytes[0] = static_cast<char>(tag);
    std::memcpy(bytes + 1, &value, sizeof value);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof bytes);
  }
  template <typename T>
  T Take(std::size_t& at) const;

  std::vector<char> bytes_;
  std::vector<std::size_t> row_starts_;
  // Values with no compact form (dates, money, bytes, objects).
  std::vector<Variant> kept_;
};

}  // namespace fa
