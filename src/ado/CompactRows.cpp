/*
 * Packs values into one byte buffer and builds them back. Add chooses a tag by the type the
 * Variant holds; Read starts at the row's recorded offset and lets each tag say how many bytes
 * follow, so both must agree on what every tag carries. Neither the row's end nor its column count
 * is stored: `width` must not exceed the number of values added to the row.
 */
#include "ado/CompactRows.h"

#include <cstring>

namespace fa {

template <typename T>
T CompactRows::Take(std::size_t& at) const {
  T value;
  // A value can start at any offset, so it is copied out; reading through a cast pointer could be
  // misaligned.
  std::memcpy(&value, bytes_.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

void CompactRows::Add(const Variant& value) {
  const Variant::Storage& raw = value.Raw();
  if (value.IsEmpty()) {
    Put(Tag::kEmpty);
  } else if (value.IsNull()) {
    Put(Tag::kNull);
  } else if (const auto* small = std::get_if<std::int16_t>(&raw)) {
    Add(*small);
  } else if (const auto* byte = std::get_if<std::uint8_t>(&raw)) {
    Add(*byte);
  } else if (const auto* truth = std::get_if<bool>(&raw)) {
    Add(*truth);
  } else if (const auto* integer = std::get_if<std::int32_t>(&raw)) {
    Add(*integer);
  } else if (const auto* big = std::get_if<std::int64_t>(&raw)) {
    Add(*big);
  } else if (const auto* real = std::get_if<double>(&raw)) {
    Add(*real);
  } else if (const auto* text = std::get_if<std::string>(&raw)) {
    Add(std::string_view(*text));
  } else {
    // The index is taken before the push, so it is the place the value is about to get: 0 for the
    // first one kept.
    Put(Tag::kKept, static_cast<std::uint32_t>(kept_.size()));
    kept_.push_back(value);
  }
}

void CompactRows::Read(std::size_t row, std::size_t width, std::vector<Variant>& values) const {
  values.resize(width);
  // A row that does not exist raises std::out_of_range here; the reads from the buffer below have
  // no such check.
  std::size_t at = row_starts_.at(row);
  for (Variant& value : values) {
    const auto tag = static_cast<Tag>(bytes_[at++]);
    switch (tag) {
      case Tag::kEmpty:
        value = Variant();
        break;
      case Tag::kNull:
        value = Variant::MakeNull();
        break;
      case Tag::kInt16:
        value.Set(Take<std::int16_t>(at));
        break;
      case Tag::kByte:
        value.Set(Take<std::uint8_t>(at));
        break;
      case Tag::kFalse:
      case Tag::kTrue:
        // The tag itself is the value, so no bytes follow it.
        value.Set(tag == Tag::kTrue);
        break;
      case Tag::kInt32:
        value.Set(Take<std::int32_t>(at));
        break;
      case Tag::kInt64:
        value.Set(Take<std::int64_t>(at));
        break;
      case Tag::kDouble:
        value.Set(Take<double>(at));
        break;
      case Tag::kText: {
        const auto size = Take<std::uint32_t>(at);
        value.AssignText(std::string_view(bytes_.data() + at, size));
        // The text "abc" takes 8 bytes: the tag, four for the length 3, and three characters. This
        // step leaves `at` on the next value's tag.
        at += size;
        break;
      }
      case Tag::kKept:
        value = kept_[Take<std::uint32_t>(at)];
        break;
    }
  }
}

void CompactRows::Clear() noexcept {
  bytes_.clear();
  row_starts_.clear();
  kept_.clear();
}

}  // namespace fa
