// The foundation library's global helpers that the component uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/Variant.h"

namespace fa {

// An object whose value stands for it where a plain value is wanted (a
// field gives its value).
class HasDefaultValue {
 public:
  virtual ~HasDefaultValue() = default;
  [[nodiscard]] virtual Variant DefaultValue() const = 0;
};

class GlobalUtility {
 public:
  // `value`, or `fallback` when `value` is null. An object that has a
  // default value counts by that value.
  static Variant IfNull(const Variant& value, const Variant& fallback);
  // The length of `text` as measured against a column's size: characters
  // (Unicode code points) of the UTF-8 text, 0 for the empty text.
  static std::int32_t TextLength(std::string_view text);
  // `format` with "%1", "%2", ... replaced by the text of the arguments'
  // elements 0, 1, ...; a placeholder without an argument stays as it is.
  static std::string FormatText(std::string_view format, const Variant& arguments);
};

}  // namespace fa
